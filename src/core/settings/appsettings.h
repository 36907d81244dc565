#pragma once

#include <QString>

class ProfileStore;

// Every value of the settings store but the list itself (see computerlist.h), each with a typed
// read and write. Readers fall back to the default; writers reach the file at once and return
// false when it could not be written.

inline const QString kSettingsSection = QStringLiteral("Settings");

/// "ComputerDefault" of section "ComputerList": the computer chosen last; empty when none.
QString ComputerDefault(const ProfileStore& store);
bool SetComputerDefault(ProfileStore& store, const QString& name);

/// "InfoUrl": the product page that "了解更多" opens. Default: the page installed with the program.
QString InfoUrl(const ProfileStore& store);
bool SetInfoUrl(ProfileStore& store, const QString& url);

/// "ServiceHost": host name (or host:port) of the remote power-on service.
QString ServiceHost(const ProfileStore& store);
bool SetServiceHost(ProfileStore& store, const QString& host);
inline const QString kDefaultServiceHost = QStringLiteral("power.ambrel.example");

/// "WakePort": UDP port of the magic packet, 1 to 65535; anything else means 9.
int WakePort(const ProfileStore& store);
bool SetWakePort(ProfileStore& store, int port);
inline constexpr int kDefaultWakePort = 9;

/// The product page shipped with the program: installed under share/orbeck, or, in a build tree,
/// beside the executable. Empty when neither exists.
QString ShippedProductPage();
