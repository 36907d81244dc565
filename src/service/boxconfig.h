#pragma once

#include "core/list/macaddress.h"
#include "service/brokerconfig.h"
#include "service/logline.h"

#include <QList>
#include <QString>

/// The box's file: [Box] and [Broker].
struct BoxConfig
{
    QString sn;
    quint16 wakePort = 9;
    /// Lines less urgent than this are not written.
    LogLevel logLevel = LogLevel::Info;
    /// Empty: any MAC may be woken.
    QList<MacAddress> allowedMacs;
    /// The broker user is the SN, always.
    BrokerConfig broker;

    bool operator==(const BoxConfig&) const = default;

    bool allows(const MacAddress& mac) const
    {
        return allowedMacs.isEmpty() || allowedMacs.contains(mac);
    }
};

/// Reads the keys the file has; the others keep the values config holds (a fresh config's are the
/// defaults above). False, with error set, for an SN that is not six letters, digits, '-' or
/// '_', a port out of range, an unreadable MAC in the allow-list, or a broker user other than the
/// SN.
bool readBoxConfig(const IniFile& file, BoxConfig& config, QString& error);
