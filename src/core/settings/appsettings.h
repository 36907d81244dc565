#pragma once

#include <optional>
#include <QString>

class ProfileStore;

// Every value of the settings store but the list itself (see computerlist.h), each with a typed
// read and write. Readers fall back to the default; writers reach the file at once and return
// false when it could not be written.

inline const QString kSettingsSection = QStringLiteral("Settings");

/// "computerDefault" of section "ComputerList": the computer chosen last; empty when none.
QString computerDefault(const ProfileStore& store);
bool setComputerDefault(ProfileStore& store, const QString& name);

/// "infoUrl": the product page that "了解更多" opens. Default: the page installed with the program.
QString infoUrl(const ProfileStore& store);
bool setInfoUrl(ProfileStore& store, const QString& url);

/// "ServiceHost": where the remote power-on service listens (see ServiceAddress), as stored.
/// Empty, the default, when none is set: the remote road then sends nothing.
QString serviceHost(const ProfileStore& store);
bool setServiceHost(ProfileStore& store, const QString& host);
inline const QString kServiceHostEntry = QStringLiteral("ServiceHost");

/// The value to store for "ServiceHost", as the settings dialog and orbeck-cli take it: the text
/// without blanks around it, empty (no service) or an address parseServiceAddress reads. Nothing,
/// with a message that names the value in error, otherwise.
std::optional<QString> checkServiceHost(const QString& text, QString& error);

/// "WakePort": UDP port of the magic packet, 1 to 65535; anything else means 9.
int wakePort(const ProfileStore& store);
bool setWakePort(ProfileStore& store, int port);
inline constexpr int kDefaultWakePort = 9;
inline const QString kWakePortEntry = QStringLiteral("WakePort");

/// "WakeIPv6": 1 when the local road also sends to all IPv6 nodes (ff02::1) on every IPv6
/// interface, besides the IPv4 broadcast; 0, the default, for IPv4 only. Anything else is 0.
bool wakeIPv6(const ProfileStore& store);
bool setWakeIPv6(ProfileStore& store, bool on);
inline const QString kWakeIPv6Entry = QStringLiteral("WakeIPv6");

/// A "WakeIPv6" value: 1 or 0 (true or false), blanks around it allowed. Nothing, with a message
/// that names the value in error, otherwise.
std::optional<bool> checkWakeIPv6(const QString& text, QString& error);

/// A "WakePort" value: a whole number from 1 to 65535, blanks around it allowed. Nothing, with a
/// message that names the value in error, otherwise.
std::optional<int> checkWakePort(const QString& text, QString& error);

/// The product page shipped with the program: installed under share/orbeck, or, in a build tree,
/// beside the executable. Empty when neither exists.
QString shippedProductPage();
