#include "core/net/networkscan.h"
#include "core/net/onlinestatus.h"
#include "core/settings/computerlist.h"
#include "core/strings/stringtable.h"
#include "orbeck-cli/cliargs.h"
#include "orbeck-cli/clioutput.h"
#include "orbeck-cli/commands.h"

#include <algorithm>
#include <QCommandLineParser>

namespace {

QString statusWord(OnlineStatus status)
{
    switch (status) {
    case OnlineStatus::Online:
        return QStringLiteral("online");
    case OnlineStatus::Offline:
        return QStringLiteral("offline");
    case OnlineStatus::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace

int runScan(CliContext& context, const QCommandLineParser& /*parser*/)
{
    const ScanResult result = scanNetwork(readComputerList(context.store()));
    if (!result.networkUp) {
        context.out.error(loadString(StringId::IDS_SCAN_NO_NETWORK));
        return ExitFailed;
    }
    for (const ScannedDevice& device : result.devices) {
        const QString ip = QString::fromLatin1(device.address);
        const QString mac = formatMacAddress(device.mac);
        context.out.row({{QStringLiteral("ip"), ip},
                         {QStringLiteral("mac"), mac},
                         {QStringLiteral("host"), device.hostName},
                         {QStringLiteral("listed"), device.isListed()},
                         {QStringLiteral("name"), device.listedName}});
        QString line =
            paddedTo(ip, 16) + mac + QStringLiteral("  ") + paddedTo(device.hostName, 24);
        if (device.isListed())
            line += loadString(StringId::IDS_SCAN_LISTED_AS).arg(device.listedName);
        context.out.line(line.trimmed());
    }
    context.out.line(loadString(StringId::IDS_SCAN_FOUND).arg(result.devices.size()));
    return ExitDone;
}

int runStatus(CliContext& context, const QCommandLineParser& parser)
{
    const ComputerList list = readComputerList(context.store());
    ComputerList entries;
    const QStringList names = commandArguments(parser);
    for (const QString& name : names) {
        const qsizetype index = indexOfName(list, name);
        if (index < 0) {
            context.out.error(unknownNameError(name, list));
            return ExitUsage;
        }
        entries.append(list[index]);
    }
    if (names.isEmpty())
        entries = list;
    // One report for them all: at most one sweep, whatever their number.
    const StatusReport report = checkOnlineStatus(entries);
    int nameWidth = 0;
    for (const ComputerEntry& entry : std::as_const(entries))
        nameWidth = std::max(nameWidth, displayWidth(entry.name));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ComputerEntry& entry = entries[i];
        const OnlineStatus status = report.statuses.value(i, OnlineStatus::Unknown);
        context.out.row(entryRow(entry, {{QStringLiteral("status"), statusWord(status)}}));
        context.out.line(paddedTo(entry.name, nameWidth + 2) + onlineStatusText(status));
    }
    return ExitDone;
}
