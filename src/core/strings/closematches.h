#pragma once

#include <QString>
#include <QStringList>

/// What a mistyped text was probably meant to be, for a "did you mean": the candidates at the
/// smallest edit distance from it, if that is at most two and less than its length (letter case
/// aside; a Chinese character counts as one); failing that, the one candidate that begins with it.
/// At most three, in the candidates' order; none when nothing is close.
QStringList closeMatches(const QString& typed, const QStringList& candidates);
