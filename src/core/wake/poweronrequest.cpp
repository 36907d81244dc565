#include "core/wake/poweronrequest.h"

#include "core/strings/stringtable.h"

QByteArray FormEncode(const QString& strValue)
{
    // Forms keep '*' and turn a space into '+'; '~' is plain in URLs but not in forms.
    QByteArray encoded = strValue.toUtf8().toPercentEncoding("* ", "~");
    return encoded.replace(' ', '+');
}

QByteArray MakeWakeupForm(const QString& strSNCode, const QString& strMAC)
{
    return "sn=" + FormEncode(strSNCode) + "&mac=" + FormEncode(strMAC);
}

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
