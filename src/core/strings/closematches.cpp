/*
 * Ranks candidates by case-blind edit distance to the typed text, keeping just those tied for the
 * smallest, and falls back to a prefix search when none is near enough.
 */
#include "core/strings/closematches.h"

#include <algorithm>
#include <QList>

namespace {

constexpr qsizetype kMaxDistance = 2;
constexpr qsizetype kMaxMatches = 3;

// Levenshtein distance over UTF-32 characters, one row at a time.
qsizetype editDistance(const QList<uint>& a, const QList<uint>& b)
{
    QList<qsizetype> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten: it is the diagonal neighbour of
            // the next column.
            const qsizetype above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

QStringList closeMatches(const QString& typed, const QStringList& candidates)
{
    if (typed.isEmpty())
        return {};
    const QList<uint> typedChars = typed.toLower().toUcs4();
    // One typed character gives 0, two give 1, three or more give 2. Without the length bound,
    // replacing every typed character would count as a close match.
    const qsizetype limit = std::min(kMaxDistance, typedChars.size() - 1);
    qsizetype best = limit + 1;
    QStringList closest;
    for (const QString& candidate : candidates) {
        const qsizetype distance = editDistance(typedChars, candidate.toLower().toUcs4());
        if (distance > limit)
            continue;
        if (distance < best) {
            best = distance;
            closest.clear();
        }
        if (distance == best && !closest.contains(candidate))
            closest.append(candidate);
    }
    if (closest.isEmpty()) {
        for (const QString& candidate : candidates) {
            if (candidate.startsWith(typed, Qt::CaseInsensitive) && !closest.contains(candidate))
                closest.append(candidate);
        }
        // A beginning shared by several candidates says too little, so none is offered.
        if (closest.size() != 1)
            return {};
    }
    return closest.mid(0, kMaxMatches);
}
