#include "service/brokerconfig.h"

bool readBrokerConfig(const IniFile& file, BrokerConfig& config, QString& error)
{
    config.host =
        file.value(QStringLiteral("Broker/Host"), QString::fromUtf8(config.host)).toUtf8();
    if (config.host.isEmpty()) {
        error = QStringLiteral("Broker/Host is missing");
        return false;
    }
    if (!readBounded(file, QStringLiteral("Broker/Port"), 1, 65535, config.port, error) ||
        !readBounded(file, QStringLiteral("Broker/KeepAliveSeconds"), 5, 3600,
                     config.keepAliveSeconds, error))
        return false;
    const auto readText = [&file](const char* key, QByteArray& value) {
        value = file.value(QLatin1StringView(key), QString::fromUtf8(value)).toUtf8();
    };
    readText("Broker/User", config.user);
    readText("Broker/Password", config.password);
    readText("Broker/CaFile", config.caFile);
    readText("Broker/CertFile", config.certFile);
    readText("Broker/KeyFile", config.keyFile);
    if (config.certFile.isEmpty() != config.keyFile.isEmpty()) {
        error = QStringLiteral("Broker/CertFile and Broker/KeyFile go together");
        return false;
    }
    if (!config.certFile.isEmpty() && !config.tls()) {
        error = QStringLiteral("Broker/CertFile needs Broker/CaFile");
        return false;
    }
    return true;
}
