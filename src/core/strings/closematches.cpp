#include "core/strings/closematches.h"

#include <algorithm>
#include <QList>

namespace {

constexpr qsizetype kMaxDistance = 2;
constexpr qsizetype kMaxMatches = 3;

// Levenshtein distance over UTF-32 characters, one row at a time.
qsizetype EditDistance(const QList<uint>& a, const QList<uint>& b)
{
    QList<qsizetype> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype nDiagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype nAbove = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, nDiagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            nDiagonal = nAbove;
        }
    }
    return row[b.size()];
}

} // namespace

QStringList CloseMatches(const QString& typed, const QStringList& candidates)
{
    if (typed.isEmpty())
        return {};
    const QList<uint> typedChars = typed.toLower().toUcs4();
    const qsizetype nLimit = std::min(kMaxDistance, typedChars.size() - 1);
    qsizetype nBest = nLimit + 1;
    QStringList closest;
    for (const QString& candidate : candidates) {
        const qsizetype nDistance = EditDistance(typedChars, candidate.toLower().toUcs4());
        if (nDistance > nLimit)
            continue;
        if (nDistance < nBest) {
            nBest = nDistance;
            closest.clear();
        }
        if (nDistance == nBest && !closest.contains(candidate))
            closest.append(candidate);
    }
    if (closest.isEmpty()) {
        for (const QString& candidate : candidates) {
            if (candidate.startsWith(typed, Qt::CaseInsensitive) && !closest.contains(candidate))
                closest.append(candidate);
        }
        if (closest.size() != 1)
            return {};
    }
    return closest.mid(0, kMaxMatches);
}
