/*
 * Scans the local networks for devices, and asks which stored computers are online. runStatus
 * settles the names first, then gets one report for the computers without an sn and asks the
 * service about each of the others. It joins the two sources again in the order of the entries, so
 * the output follows the command line or, without names, the stored list.
 */
#include "core/net/networkscan.h"
#include "core/net/onlinestatus.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/settings/serviceaddress.h"
#include "core/strings/stringtable.h"
#include "core/wake/servicestatus.h"
#include "core/wake/wakenetwork.h"
#include "orbeck-cli/cliargs.h"
#include "orbeck-cli/clioutput.h"
#include "orbeck-cli/commands.h"

#include <algorithm>
#include <QCommandLineParser>

namespace {

// Keeps two cases apart: a missing value becomes no-answer and makes runStatus fail, while Unknown
// is a value like Online and doesn't.
QString statusWord(const std::optional<OnlineStatus>& status)
{
    if (!status)
        return QStringLiteral("no-answer");
    switch (*status) {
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
    // The stored list goes into the scan so that a device found there can be shown with its listed
    // name.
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
        // A dotted IPv4 address has at most 15 characters, so a width of 16 leaves a gap before
        // the MAC.
        QString line =
            paddedTo(ip, 16) + mac + QStringLiteral("  ") + paddedTo(device.hostName, 24);
        if (device.isListed())
            line += loadString(StringId::IDS_SCAN_LISTED_AS).arg(device.listedName);
        // An unlisted device's line ends in the padding after its host name, which trimmed() takes
        // off.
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
    // All names are looked up before any network is used; one unknown name ends the command with
    // no status printed.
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
    // A computer behind a box is asked about through the service; the others on the local
    // networks, in one report for them all: at most one sweep, whatever their number.
    ComputerList local;
    for (const ComputerEntry& entry : std::as_const(entries)) {
        if (entry.sn.isEmpty())
            local.append(entry);
    }
    // An empty list needs no look at the networks.
    const StatusReport report = local.isEmpty() ? StatusReport{} : checkOnlineStatus(local);
    CurlHttpPoster poster;
    const QByteArray host = serviceHost(context.store()).toUtf8();
    QString hostError;
    const std::optional<ServiceAddress> service =
        parseServiceAddress(QString::fromUtf8(host), hostError);
    int nameWidth = 0;
    for (const ComputerEntry& entry : std::as_const(entries))
        nameWidth = std::max(nameWidth, displayWidth(entry.name));
    bool allAnswered = true;
    // Counts local entries alone, in step with the report. For a local A, a remote B and a local
    // C, the report holds A and C, so C is read at index 1 although it is entry 2.
    qsizetype localIndex = 0;
    for (const ComputerEntry& entry : std::as_const(entries)) {
        const bool remote = !entry.sn.isEmpty();
        std::optional<OnlineStatus> status = OnlineStatus::Unknown;
        if (!remote) {
            // Should the report be shorter than the list, value() gives Unknown instead of reading
            // past the end.
            status = report.statuses.value(localIndex++, OnlineStatus::Unknown);
        } else if (service) {
            // Without a service nothing is asked: such a computer's status is unknown.
            const ServiceStatus answer = askServiceStatus(poster, host, entry.sn, entry.mac);
            status = answer.status;
            if (answer.failure.reason != HttpFailureReason::None)
                context.out.error(loadString(StringId::IDS_SERVICE_NO_ANSWER)
                                      .arg(QString::fromLatin1(service->origin()),
                                           httpFailureText(answer.failure)));
        }
        // Offline and Unknown count as answers, so a computer that is switched off still gives
        // ExitDone. One missing value is enough for ExitFailed, but the remaining computers are
        // still asked.
        allAnswered = allAnswered && status.has_value();
        context.out.row(
            entryRow(entry, {{QStringLiteral("status"), statusWord(status)},
                             {QStringLiteral("road"),
                              remote ? QStringLiteral("remote") : QStringLiteral("local")}}));
        context.out.line(paddedTo(entry.name, nameWidth + 2) + serviceStatusText(status));
    }
    return allAnswered ? ExitDone : ExitFailed;
}
