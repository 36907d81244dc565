#include "core/wake/poweronrequest.h"

#include "core/strings/stringtable.h"

WakeReply ClassifyWakeReply(const QByteArray& csResponse)
{
    const QByteArray strError = LoadString(StringId::IDS_REPLY_ERROR).toUtf8();
    const QByteArray strSuccess = LoadString(StringId::IDS_REPLY_SUCCESS).toUtf8();
    if (csResponse == strError)
        return WakeReply::Error;
    if (csResponse == strSuccess)
        return WakeReply::Success;
    return WakeReply::Other;
}
