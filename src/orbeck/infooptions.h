#pragma once

#include <optional>

/// Answers --help and --version (-h, -v) on standard output, before any window system is asked
/// for: the exit code then, nothing when the window should start.
std::optional<int> answerInfoOptions(int argc, char** argv);
