/*
 * Builds the form body of a wake-up request and sorts the service's answer by comparing it with
 * two words from the string table.
 */
#include "wake/poweronrequest.h"

#include "app/stringtable.h"

QByteArray FormEncode(const QString& strValue)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    QByteArray encoded;
    for (const char ch : strValue.toUtf8()) {
        // Unsigned, so that a UTF-8 byte above 0x7F shifts to a table index of 8 to 15 and not to
        // a negative one: 0xE4 becomes "%E4".
        const auto byte = static_cast<unsigned char>(ch);
        const bool bPlain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' ||
                            byte == '.' || byte == '_';
        if (bPlain) {
            encoded += ch;
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 0x0F];
        }
    }
    return encoded;
}

QByteArray MakeWakeupForm(const QString& strSNCode, const QString& strMAC)
{
    return "sn=" + FormEncode(strSNCode) + "&mac=" + FormEncode(strMAC);
}

WakeReply ClassifyWakeReply(const QByteArray& csResponse)
{
    const QByteArray strError = LoadString(StringId::IDS_REPLY_ERROR).toUtf8();
    const QByteArray strSuccess = LoadString(StringId::IDS_REPLY_SUCCESS).toUtf8();
    // The whole body must match; even a trailing newline makes the reply Other.
    if (csResponse == strError)
        return WakeReply::Error;
    if (csResponse == strSuccess)
        return WakeReply::Success;
    return WakeReply::Other;
}
