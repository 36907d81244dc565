#include "core/settings/serviceaddress.h"

#include "core/strings/stringtable.h"

#include <QUrl>

namespace {

std::optional<ServiceAddress> refuse(QString& error, StringId id, const QString& value)
{
    error = value.isEmpty() ? loadString(id) : loadString(id).arg(value);
    return std::nullopt;
}

} // namespace

std::optional<ServiceAddress> parseServiceAddress(const QString& text, QString& error)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return refuse(error, StringId::IDS_SERVICE_NOT_SET, {});

    ServiceAddress address;
    QString authority = value;
    const qsizetype schemeEnd = value.indexOf(QStringLiteral("://"));
    if (schemeEnd >= 0) {
        const QString scheme = value.first(schemeEnd).toLower();
        if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
            return refuse(error, StringId::IDS_SERVICE_BAD_SCHEME, value);
        address.tls = scheme == QStringLiteral("https");
        authority = value.mid(schemeEnd + 3);
    }
    // The request's path is fixed; a path here would be silently dropped or misread.
    if (authority.contains(u'/') || authority.contains(u'?') || authority.contains(u'#'))
        return refuse(error, StringId::IDS_SERVICE_HAS_PATH, value);

    // Every character of the value ends up in the request's header lines: nothing but a plain
    // host and port may pass.
    const QUrl url(QStringLiteral("http://") + authority, QUrl::StrictMode);
    const bool emptyPort = authority.endsWith(u':');
    if (authority.isEmpty() || emptyPort || authority.contains(u'@') || !url.isValid() ||
        url.host().isEmpty() || url.port() == 0 || url.host(QUrl::FullyEncoded).contains(u'%'))
        return refuse(error, StringId::IDS_SERVICE_BAD_ADDRESS, value);
    address.hostPort = url.authority(QUrl::FullyEncoded).toLatin1();
    return address;
}
