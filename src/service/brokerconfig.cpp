#include "service/brokerconfig.h"

bool ReadBrokerConfig(const IniFile& file, BrokerConfig& config, QString& strError)
{
    config.host =
        file.value(QStringLiteral("Broker/Host"), QString::fromUtf8(config.host)).toUtf8();
    if (config.host.isEmpty()) {
        strError = QStringLiteral("Broker/Host is missing");
        return false;
    }
    if (!ReadBounded(file, QStringLiteral("Broker/Port"), 1, 65535, config.nPort, strError) ||
        !ReadBounded(file, QStringLiteral("Broker/KeepAliveSeconds"), 5, 3600,
                     config.nKeepAliveSeconds, strError))
        return false;
    const auto readText = [&file](const char* pszKey, QByteArray& value) {
        value = file.value(QLatin1StringView(pszKey), QString::fromUtf8(value)).toUtf8();
    };
    readText("Broker/User", config.user);
    readText("Broker/Password", config.password);
    readText("Broker/CaFile", config.caFile);
    readText("Broker/CertFile", config.certFile);
    readText("Broker/KeyFile", config.keyFile);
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
