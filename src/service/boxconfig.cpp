#include "service/boxconfig.h"

#include "service/topics.h"

bool ReadBoxConfig(const IniFile& file, BoxConfig& config, QString& strError)
{
    config.sn = file.value(QStringLiteral("Box/SN"));
    if (!IsBoxSn(config.sn)) {
        strError = QStringLiteral("Box/SN must be six letters, digits, '-' or '_'");
        return false;
    }
    qint64 nPort = 0;
    if (!ReadBoundedInt(file, QStringLiteral("Box/WakePort"), 9, 1, 65535, nPort, strError))
        return false;
    config.nWakePort = quint16(nPort);
    config.allowedMacs.clear();
    const QString strAllowed = file.value(QStringLiteral("Box/AllowedMacs"));
    for (const QString& item : strAllowed.split(u',', Qt::SkipEmptyParts)) {
        const std::optional<MacAddress> mac = ParseMacAddress(item.trimmed());
        if (!mac) {
            strError = QStringLiteral("Box/AllowedMacs: \"%1\" is not a MAC").arg(item.trimmed());
            return false;
        }
        config.allowedMacs.append(*mac);
    }
    if (!ReadBrokerConfig(file, config.broker, strError))
        return false;
    if (config.broker.user.isEmpty())
        config.broker.user = config.sn.toUtf8();
    if (config.broker.user != config.sn.toUtf8()) {
        strError = QStringLiteral("Broker/User of a box is its SN");
        return false;
    }
    return true;
}
