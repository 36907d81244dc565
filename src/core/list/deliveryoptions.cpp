/*
 * Validates, reads, stores and applies one computer's wake options. Typed texts go through
 * readDeliveryOptions, which trims them, has firstDeliveryFault judge the result and hands back
 * options or a fault for messageOf. Stored text goes through parseDeliveryOptions, which checks
 * nothing but the port, so applyDeliveryOptions tests the fields again before it lays them over
 * the road. Port 0 means none throughout, in the text forms an empty field.
 */
#include "core/list/deliveryoptions.h"

#include "base/secureon.h"
#include "base/wakedestination.h"

#include <QStringList>

bool checkDestination(const QString& destination)
{
    return destination.isEmpty() || destinationKind(destination.toStdString()).has_value();
}

bool checkDeliveryPort(int port)
{
    return port >= 0 && port <= 65535;
}

bool checkSecureOnPassword(const QString& password)
{
    return password.isEmpty() || parseSecureOnText(password.toStdString()).has_value();
}

DeliveryFault firstDeliveryFault(const DeliveryOptions& options)
{
    if (!checkDestination(options.destination))
        return DeliveryFault::BadDestination;
    // Comes after the syntax check, so a malformed destination is reported as such and not as a
    // missing interface.
    if (!destinationInterfaceExists(options.destination.toStdString()))
        return DeliveryFault::UnknownInterface;
    if (!checkDeliveryPort(options.port))
        return DeliveryFault::BadPort;
    if (!checkSecureOnPassword(options.password))
        return DeliveryFault::BadPassword;
    return DeliveryFault::None;
}

std::optional<DeliveryOptions> readDeliveryOptions(const QString& destination, const QString& port,
                                                   const QString& password, DeliveryFault& fault)
{
    DeliveryOptions options;
    options.destination = destination.trimmed();
    options.password = password.trimmed();
    const std::optional<int> number = readDeliveryPort(port);
    // An unreadable port becomes -1, which checkDeliveryPort refuses: "70000" ends as BadPort,
    // unless the destination has a fault, which is reported first.
    options.port = number.value_or(-1);
    fault = firstDeliveryFault(options);
    if (fault != DeliveryFault::None)
        return std::nullopt;
    return options;
}

StringId messageOf(DeliveryFault fault)
{
    switch (fault) {
    case DeliveryFault::BadDestination:
        return StringId::IDS_BAD_DESTINATION;
    case DeliveryFault::UnknownInterface:
        return StringId::IDS_NO_SUCH_INTERFACE;
    case DeliveryFault::BadPort:
        return StringId::IDS_BAD_WAKE_PORT;
    case DeliveryFault::BadPassword:
    case DeliveryFault::None:
        break;
    }
    return StringId::IDS_BAD_SECUREON;
}

std::optional<int> readDeliveryPort(const QString& text)
{
    const QString bare = text.trimmed();
    if (bare.isEmpty())
        return 0;
    bool ok = false;
    const int port = bare.toInt(&ok);
    // toInt takes a sign; a port is digits alone.
    if (!ok || !bare.front().isDigit() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

QString deliveryPortText(int port)
{
    return port == 0 ? QString() : QString::number(port);
}

QString formatDeliveryOptions(const DeliveryOptions& options)
{
    return options.destination + u',' + deliveryPortText(options.port) + u',' + options.password;
}

DeliveryOptions parseDeliveryOptions(QStringView value)
{
    const QList<QStringView> fields = value.split(u',');
    DeliveryOptions options;
    // value() gives an empty view for a missing field, so "host" alone reads as that destination,
    // port 0 and no password.
    options.destination = fields.value(0).toString();
    options.port = readDeliveryPort(fields.value(1).toString()).value_or(0);
    options.password = fields.value(2).toString();
    return options;
}

void applyDeliveryOptions(const DeliveryOptions& options, LocalWakeOptions& road)
{
    if (!options.destination.isEmpty() && checkDestination(options.destination))
        road.destination = options.destination.toStdString();
    // Port 0 keeps the road's own port. The upper bound matters for the cast, which would turn
    // 65537 into 1.
    if (options.port > 0 && checkDeliveryPort(options.port))
        road.port = static_cast<std::uint16_t>(options.port);
    if (const auto password = parseSecureOnText(options.password.toStdString()))
        road.password = *password;
}
