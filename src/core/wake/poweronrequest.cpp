/*
 * Sorts a service reply by comparing its UTF-8 bytes with two string table words, so one extra
 * space gives Other.
 */
#include "core/wake/poweronrequest.h"

#include "core/strings/stringtable.h"

WakeReply classifyWakeReply(const QByteArray& response)
{
    const QByteArray error = loadString(StringId::IDS_REPLY_ERROR).toUtf8();
    const QByteArray success = loadString(StringId::IDS_REPLY_SUCCESS).toUtf8();
    if (response == error)
        return WakeReply::Error;
    if (response == success)
        return WakeReply::Success;
    return WakeReply::Other;
}
