#include "service/topics.h"

#include <QList>

namespace {

constexpr char kPrefix[] = "ambrel/box/";

QByteArray boxTopic(const QString& sn, const char* leaf)
{
    return kPrefix + sn.toUtf8() + '/' + leaf;
}

/// Letters, digits, '-' and '_' alone: nothing that reaches another topic level ('/', '+',
/// '#') or that a broker maps otherwise ('.', '$').
bool isTopicSafe(QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                           (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

bool isBoxSn(QStringView sn)
{
    return sn.size() == kBoxSnLength && isTopicSafe(sn);
}

bool isReplyId(QStringView id)
{
    return !id.isEmpty() && id.size() <= kMaxReplyIdLength && isTopicSafe(id);
}

QByteArray wakeTopic(const QString& sn)
{
    return boxTopic(sn, "wake");
}

QByteArray ackTopic(const QString& sn, const QString& replyTo)
{
    return replyTo.isEmpty() ? boxTopic(sn, "ack") : boxTopic(sn, "ack/") + replyTo.toUtf8();
}

QByteArray anyAckTopicFor(const QString& replyTo)
{
    return ackTopic(QStringLiteral("+"), replyTo);
}

QByteArray ackCheckTopic(const QString& sn)
{
    return boxTopic(sn, "ack/access-check");
}

QByteArray stateTopic(const QString& sn)
{
    return boxTopic(sn, "state");
}

QByteArray statusTopic(const QString& sn)
{
    return boxTopic(sn, "status");
}

QString snOfAckTopic(const QByteArray& topic)
{
    if (!topic.startsWith(kPrefix))
        return {};
    // <SN>/ack or <SN>/ack/<reply id>
    const QList<QByteArray> levels = topic.mid(qsizetype(sizeof kPrefix) - 1).split('/');
    if (levels.size() < 2 || levels.size() > 3 || levels[1] != "ack" ||
        (levels.size() == 3 && !isReplyId(QString::fromUtf8(levels[2]))))
        return {};
    const QString sn = QString::fromUtf8(levels[0]);
    return isBoxSn(sn) ? sn : QString();
}
