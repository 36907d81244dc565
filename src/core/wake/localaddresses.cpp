#include "core/wake/localaddresses.h"

#include "base/ipv4addresses.h"

#include <algorithm>

namespace {

QList<QByteArray> toList(const std::vector<std::string>& addresses)
{
    QList<QByteArray> list;
    list.reserve(static_cast<qsizetype>(addresses.size()));
    for (const std::string& address : addresses)
        list.append(QByteArray::fromStdString(address));
    return list;
}

} // namespace

QList<QByteArray> LocalIPv4Addresses()
{
    return toList(UpIPv4Addresses());
}

bool IsLocalIPv4Address(const QByteArray& dotted)
{
    const std::vector<std::string> all = AllIPv4Addresses();
    return std::find(all.cbegin(), all.cend(), dotted.toStdString()) != all.cend();
}
