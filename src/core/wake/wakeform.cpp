#include "core/wake/wakeform.h"

#include "base/ishexstring.h"

#include <QStringDecoder>

namespace {

std::optional<QString> formDecode(QByteArrayView encoded)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char ch = encoded[i];
        if (ch == '+') {
            bytes.append(' ');
        } else if (ch == '%') {
            if (i + 2 >= encoded.size())
                return std::nullopt;
            const int nHigh = HexDigitValue(encoded[i + 1]);
            const int nLow = HexDigitValue(encoded[i + 2]);
            if (nHigh < 0 || nLow < 0)
                return std::nullopt;
            bytes.append(char(nHigh * 16 + nLow));
            i += 2;
        } else {
            bytes.append(ch);
        }
    }
    // A byte-order mark is kept rather than dropped, so that it is refused below: a value that
    // reads differently from what was sent is no plain value.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError() || text.contains(QChar::ByteOrderMark))
        return std::nullopt;
    return text;
}

} // namespace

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

std::optional<WakeForm> ParseWakeForm(QByteArrayView body, WakeFormFault& fault)
{
    std::optional<QString> sn;
    std::optional<QString> mac;
    fault = WakeFormFault::None;
    qsizetype nStart = 0;
    while (nStart <= body.size()) {
        qsizetype nEnd = body.indexOf('&', nStart);
        if (nEnd < 0)
            nEnd = body.size();
        const QByteArrayView pair = body.sliced(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        const qsizetype nEquals = pair.indexOf('=');
        const QByteArrayView name = nEquals < 0 ? pair : pair.first(nEquals);
        std::optional<QString>* pField = name == "sn" ? &sn : name == "mac" ? &mac : nullptr;
        if (!pField)
            continue;
        if (pField->has_value()) {
            fault = WakeFormFault::RepeatedField;
            return std::nullopt;
        }
        *pField = formDecode(nEquals < 0 ? QByteArrayView() : pair.sliced(nEquals + 1));
        if (!pField->has_value()) {
            fault = WakeFormFault::BadEncoding;
            return std::nullopt;
        }
    }
    if (!sn || sn->isEmpty()) {
        fault = WakeFormFault::MissingSn;
        return std::nullopt;
    }
    if (!mac || mac->isEmpty()) {
        fault = WakeFormFault::MissingMac;
        return std::nullopt;
    }
    return WakeForm{*sn, *mac};
}
