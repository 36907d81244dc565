/*
 * Gives the machine's IPv4 addresses as Qt byte arrays, converted from the base library's strings.
 */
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

QList<QByteArray> localIPv4Addresses()
{
    return toList(upIPv4Addresses());
}

bool isLocalIPv4Address(const QByteArray& dotted)
{
    const std::vector<std::string> all = allIPv4Addresses();
    return std::find(all.cbegin(), all.cend(), dotted.toStdString()) != all.cend();
}
