/*
 * Fills a BoxConfig from an ini file, stopping at the first bad key with its message in error. The
 * SN is checked first because the broker user is later derived from it. On false, config may
 * already hold some of the new values.
 */
#include "service/boxconfig.h"

#include "service/topics.h"

bool readBoxConfig(const IniFile& file, BoxConfig& config, QString& error)
{
    config.sn = file.value(QStringLiteral("Box/SN"), config.sn);
    if (!isBoxSn(config.sn)) {
        error = QStringLiteral("Box/SN must be six letters, digits, '-' or '_'");
        return false;
    }
    if (!readBounded(file, QStringLiteral("Box/WakePort"), 1, 65535, config.wakePort, error) ||
        !readLogLevel(file, QStringLiteral("Box/LogLevel"), config.logLevel, error))
        return false;
    const QString allowedKey = QStringLiteral("Box/AllowedMacs");
    if (file.contains(allowedKey)) {
        // Collected aside, so a bad entry leaves the old list in place. Empty parts are skipped,
        // and an empty value gives an empty list, which allows() takes as any MAC.
        QList<MacAddress> allowed;
        for (const QString& item : file.value(allowedKey).split(u',', Qt::SkipEmptyParts)) {
            const std::optional<MacAddress> mac = parseMacAddress(item.trimmed());
            if (!mac) {
                error = QStringLiteral("Box/AllowedMacs: \"%1\" is not a MAC").arg(item.trimmed());
                return false;
            }
            allowed.append(*mac);
        }
        config.allowedMacs = allowed;
    }
    if (!readBrokerConfig(file, config.broker, error))
        return false;
    if (config.broker.user.isEmpty())
        config.broker.user = config.sn.toUtf8();
    if (config.broker.user != config.sn.toUtf8()) {
        error = QStringLiteral("Broker/User of a box is its SN");
        return false;
    }
    return true;
}
