/*
 * Builds the broker topics of one box and reads the SN back out of an ack topic. The builders
 * insert the SN unchecked, so isBoxSn has to be asked before; snOfAckTopic asks it itself.
 */
#include "service/topics.h"

namespace {

constexpr char kPrefix[] = "ambrel/box/";

QByteArray boxTopic(const QString& sn, const char* leaf)
{
    return kPrefix + sn.toUtf8() + '/' + leaf;
}

} // namespace

bool isBoxSn(QStringView sn)
{
    if (sn.size() != kBoxSnLength)
        return false;
    for (const QChar ch : sn) {
        const char16_t c = ch.unicode();
        // Plain ASCII ranges, so accented letters and the digits of other scripts are refused.
        const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                           (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        if (!plain)
            return false;
    }
    return true;
}

QByteArray wakeTopic(const QString& sn)
{
    return boxTopic(sn, "wake");
}

QByteArray ackTopic(const QString& sn)
{
    return boxTopic(sn, "ack");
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
    const QByteArray suffix = "/ack";
    if (!topic.startsWith(kPrefix) || !topic.endsWith(suffix))
        return {};
    // sizeof counts the closing zero, hence the - 1: the prefix is 11 bytes. Of the 21 bytes of
    // "ambrel/box/AB12-x/ack", 21 - 11 - 4 = 6 remain, "AB12-x".
    const QByteArray middle =
        topic.mid(qsizetype(sizeof kPrefix) - 1,
                  topic.size() - (qsizetype(sizeof kPrefix) - 1) - suffix.size());
    const QString sn = QString::fromUtf8(middle);
    return isBoxSn(sn) ? sn : QString();
}
