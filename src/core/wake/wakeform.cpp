/*
 * Writes and reads the body of a power-on request as name=value pairs joined by '&'. Reading
 * splits the body first and decodes each value afterwards, so an encoded '&' or '=' stays inside
 * its value. Repeated fields and bad encoding are found during the split, missing or invalid
 * values only after it, and the first fault found ends the parse.
 */
#include "core/wake/wakeform.h"

#include "base/ishexstring.h"

#include <QStringDecoder>

namespace {

// Collects the bytes of the whole value before decoding UTF-8, because one character may span
// several escapes: "%E4%B8%AD" is three bytes but a single character.
std::optional<QString> formDecode(QByteArrayView encoded)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char ch = encoded[i];
        if (ch == '+') {
            bytes.append(' ');
        } else if (ch == '%') {
            // Keeps both digit reads inside the value: in "%4" the size is 2 and i + 2 is 2, so
            // the escape is incomplete.
            if (i + 2 >= encoded.size())
                return std::nullopt;
            const int high = hexDigitValue(encoded[i + 1]);
            const int low = hexDigitValue(encoded[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // "%2B" gives 2 * 16 + 11 = 43, a '+' that stays a plus, since the loop then steps
            // over both digits.
            bytes.append(char(high * 16 + low));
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

QByteArray formEncode(const QString& value)
{
    // Forms keep '*' and turn a space into '+'; '~' is plain in URLs but not in forms.
    QByteArray encoded = value.toUtf8().toPercentEncoding("* ", "~");
    // A plus in the value is already "%2B" by now, so only real spaces change: "a +b" becomes
    // "a+%2Bb".
    return encoded.replace(' ', '+');
}

QByteArray makeWakeupForm(const QString& snCode, const QString& mac)
{
    return "sn=" + formEncode(snCode) + "&mac=" + formEncode(mac);
}

QByteArray makeWakeupForm(const QString& snCode, const QString& mac, const DeliveryOptions& options)
{
    QByteArray form = makeWakeupForm(snCode, mac);
    if (options.port > 0)
        form += "&port=" + QByteArray::number(options.port);
    // An unset password is left out rather than sent empty, because parseWakeForm answers an empty
    // one with BadPassword.
    if (!options.password.isEmpty())
        form += "&password=" + formEncode(options.password);
    return form;
}

std::optional<WakeForm> parseWakeForm(QByteArrayView body, WakeFormFault& fault)
{
    std::optional<QString> sn;
    std::optional<QString> mac;
    std::optional<QString> port;
    std::optional<QString> password;
    fault = WakeFormFault::None;
    qsizetype start = 0;
    // The bound includes size(), so an empty body or a trailing '&' yields one empty pair, which
    // matches no field. After the last pair start is size() + 1, which ends the loop.
    while (start <= body.size()) {
        qsizetype end = body.indexOf('&', start);
        if (end < 0)
            end = body.size();
        const QByteArrayView pair = body.sliced(start, end - start);
        start = end + 1;
        const qsizetype equals = pair.indexOf('=');
        const QByteArrayView name = equals < 0 ? pair : pair.first(equals);
        std::optional<QString>* field = name == "sn"         ? &sn
                                        : name == "mac"      ? &mac
                                        : name == "port"     ? &port
                                        : name == "password" ? &password
                                                             : nullptr;
        if (!field)
            continue;
        // Tests for a value rather than for text, so "sn=&sn=A" counts as repeated although the
        // first sn is empty.
        if (field->has_value()) {
            fault = WakeFormFault::RepeatedField;
            return std::nullopt;
        }
        *field = formDecode(equals < 0 ? QByteArrayView() : pair.sliced(equals + 1));
        if (!field->has_value()) {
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
    WakeForm form{*sn, *mac, 0, {}};
    if (port) {
        const std::optional<int> number = readDeliveryPort(*port);
        // In a WakeForm 0 means that no port was named, so a form that does name one may not give
        // 0.
        if (!number || *number == 0) {
            fault = WakeFormFault::BadPort;
            return std::nullopt;
        }
        form.port = *number;
    }
    if (password) {
        if (password->isEmpty() || !checkSecureOnPassword(*password)) {
            fault = WakeFormFault::BadPassword;
            return std::nullopt;
        }
        form.password = *password;
    }
    return form;
}
