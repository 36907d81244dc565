#pragma once

#include <QString>

/// Removes the lock file at lockFilePath when a writer was killed after creating it but before
/// writing its process id into it: the file is empty and no live process holds it. Such a lock
/// would otherwise hold every later save for 30 s, until Qt takes it for stale. A lock that a live
/// process holds is never touched; a young empty lock gets a moment for its creator to take it.
/// Returns within about a second.
void clearAbandonedLock(const QString& lockFilePath);
