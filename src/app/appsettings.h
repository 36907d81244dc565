#pragma once

#include <QString>

class ProfileStore;

// Settings of section "Settings" in the settings store, each with its default.

inline const QString kSettingsSection = QStringLiteral("Settings");

/// "InfoUrl": the product page that "了解更多" opens. Default: the page installed with the program.
QString InfoUrl(const ProfileStore& store);

/// "ServiceHost": host name (or host:port) of the remote power-on service.
QString ServiceHost(const ProfileStore& store);
inline const QString kDefaultServiceHost = QStringLiteral("power.ambrel.example");

/// "WakePort": UDP port of the magic packet, 1 to 65535; anything else means 9.
int WakePort(const ProfileStore& store);
inline constexpr int kDefaultWakePort = 9;

/// The product page shipped with the program: installed under share/orbeck, or, in a build tree,
/// beside the executable. Empty when neither exists.
QString ShippedProductPage();
