#include "service/brokerconfig.h"

bool ReadBrokerConfig(const IniFile& file, BrokerConfig& config, QString& strError)
{
    config.host = file.value(QStringLiteral("Broker/Host")).toUtf8();
    if (config.host.isEmpty()) {
        strError = QStringLiteral("Broker/Host is missing");
        return false;
    }
    qint64 nPort = 0;
    qint64 nKeepAlive = 0;
    if (!ReadBoundedInt(file, QStringLiteral("Broker/Port"), 1883, 1, 65535, nPort, strError) ||
        !ReadBoundedInt(file, QStringLiteral("Broker/KeepAliveSeconds"), 30, 5, 3600, nKeepAlive,
                        strError))
        return false;
    config.nPort = static_cast<int>(nPort);
    config.nKeepAliveSeconds = static_cast<int>(nKeepAlive);
    config.user = file.value(QStringLiteral("Broker/User")).toUtf8();
    config.password = file.value(QStringLiteral("Broker/Password")).toUtf8();
    config.caFile = file.value(QStringLiteral("Broker/CaFile")).toUtf8();
    config.certFile = file.value(QStringLiteral("Broker/CertFile")).toUtf8();
    config.keyFile = file.value(QStringLiteral("Broker/KeyFile")).toUtf8();
    if (config.certFile.isEmpty() != config.keyFile.isEmpty()) {
        strError = QStringLiteral("Broker/CertFile and Broker/KeyFile go together");
        return false;
    }
    if (!config.certFile.isEmpty() && !config.tls()) {
        strError = QStringLiteral("Broker/CertFile needs Broker/CaFile");
        return false;
    }
    return true;
}
