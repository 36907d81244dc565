#pragma once

#include "base/localroad.h"
#include "core/strings/stringtable.h"

#include <optional>
#include <QString>

// How one computer's magic packet travels when the window's defaults don't reach it: its own
// destination, its own port and the SecureOn password its adapter wants. Every field is optional;
// an empty one leaves the default (the limited broadcast, the WakePort setting, no password).

struct DeliveryOptions
{
    /// A directed broadcast, a unicast IPv4 or IPv6 address or a host name; empty: the limited
    /// broadcast.
    QString destination;
    /// 1 to 65535; 0: the WakePort setting.
    int port = 0;
    /// Six bytes written as a MAC is, or four dotted; empty: none.
    QString password;

    bool isEmpty() const { return destination.isEmpty() && port == 0 && password.isEmpty(); }
    bool operator==(const DeliveryOptions&) const = default;
};

enum class DeliveryFault
{
    None,
    BadDestination,
    UnknownInterface, ///< the destination's "%interface" names none of this machine's
    BadPort,
    BadPassword,
};

/// Empty, or a dotted IPv4 address, an IPv6 address or a host name (see destinationKind). An
/// interface named in an IPv6 scope need not exist here: a list may come from another machine.
bool checkDestination(const QString& destination);
/// 0 (none) or 1 to 65535.
bool checkDeliveryPort(int port);
/// Empty, or six bytes as a MAC or four dotted bytes (see parseSecureOnText).
bool checkSecureOnPassword(const QString& password);
/// The first field that can't be used, in the order destination, port, password; an interface in
/// the destination must exist on this machine.
DeliveryFault firstDeliveryFault(const DeliveryOptions& options);

/// The options as typed in three texts (the port as readDeliveryPort reads it), blanks around each
/// dropped; nothing, with fault set, when one can't be used.
std::optional<DeliveryOptions> readDeliveryOptions(const QString& destination, const QString& port,
                                                   const QString& password, DeliveryFault& fault);
/// The message of a fault (not None).
StringId messageOf(DeliveryFault fault);

/// A port as typed: empty text is 0 (none), blanks around it allowed; nothing for anything that
/// is not a whole number from 1 to 65535.
std::optional<int> readDeliveryPort(const QString& text);
/// The text a port is shown as: empty for 0.
QString deliveryPortText(int port);

/// The stored value: destination "," port "," password, where port is empty for none.
QString formatDeliveryOptions(const DeliveryOptions& options);
/// Reads a stored value; a port that can't be read is none. Fields beyond the third are ignored.
DeliveryOptions parseDeliveryOptions(QStringView value);

/// The local road's options with what options sets laid over them; a field that can't be used
/// leaves what the road had.
void applyDeliveryOptions(const DeliveryOptions& options, LocalWakeOptions& road);
