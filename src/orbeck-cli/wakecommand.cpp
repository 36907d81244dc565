/*
 * Wakes computers given by stored name or MAC, over the local networks or through the service.
 * runWake first settles what it can refuse: the local options, the wait, and a WakeTarget for each
 * text. It then takes the targets in order, and the road in each plan picks wakeLocal or
 * wakeRemote, which run the same PowerOnFlow. Both give a message and a row; with --wait they pass
 * the row to waitForIt, which adds its findings before the row is handed out.
 */
#include "base/ipv4addresses.h"
#include "base/wakedestination.h"
#include "core/list/macaddress.h"
#include "core/net/waitonline.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/settings/serviceaddress.h"
#include "core/strings/stringtable.h"
#include "core/wake/localaddresses.h"
#include "core/wake/localwake.h"
#include "core/wake/poweron.h"
#include "core/wake/servicestatus.h"
#include "core/wake/wakenetwork.h"
#include "orbeck-cli/cliargs.h"
#include "orbeck-cli/clioutput.h"
#include "orbeck-cli/commands.h"

#include <arpa/inet.h>
#include <cstdio>
#include <QCommandLineParser>
#include <QJsonArray>

namespace {

// declareWake and the code that reads the options share these names, so the two can't drift apart.
const QString kPortOption = QStringLiteral("port");
const QString kToOption = QStringLiteral("to");
const QString kFromOption = QStringLiteral("from");
const QString kRepeatOption = QStringLiteral("repeat");
const QString kIPv6Option = QStringLiteral("ipv6");
const QString kWaitOption = QStringLiteral("wait");
const QString kWaitSecondsOption = QStringLiteral("wait-seconds");
constexpr int kMaxRepeat = 100;
// Taken when --wait comes without a number of seconds.
constexpr int kDefaultWaitSeconds = 120;
// 86400 seconds are 24 hours.
constexpr int kMaxWaitSeconds = 86400;

// One target, checked before anything is sent.
struct WakeTarget
{
    // For a listed computer on the local road, resolve makes sure that the plan has an address,
    // which waitForIt uses without a test.
    PowerOnPlan plan;
    /// How messages name it: the stored name, or the MAC given.
    QString label;
};

bool isDottedIPv4(const QString& text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

// The local road's options; a usage message and nothing when one is unreadable.
std::optional<LocalWakeOptions> localOptions(CliContext& context, const QCommandLineParser& parser)
{
    LocalWakeOptions options;
    // The stored port is the starting value; --port replaces it below.
    options.port = static_cast<quint16>(wakePort(context.store()));
    if (parser.isSet(kPortOption)) {
        const std::optional<int> port = numberIn(parser.value(kPortOption), 1, 65535);
        if (!port) {
            context.out.error(loadString(StringId::CLI_BAD_PORT).arg(parser.value(kPortOption)));
            return std::nullopt;
        }
        options.port = static_cast<quint16>(*port);
    }
    if (parser.isSet(kToOption)) {
        const QString to = parser.value(kToOption);
        // An empty --to is refused here, because an empty destination stands for none given in the
        // steps that follow.
        if (to.isEmpty() || !checkDestination(to)) {
            context.out.error(loadString(StringId::CLI_BAD_HOST_DESTINATION).arg(to));
            return std::nullopt;
        }
        if (!destinationInterfaceExists(to.toStdString())) {
            // What follows the first % is the interface: eth0 in fe80::1%eth0.
            context.out.error(loadString(StringId::CLI_NO_SUCH_INTERFACE).arg(to.section(u'%', 1)));
            return std::nullopt;
        }
        options.destination = to.toStdString();
    }
    // Has to come after --to, whose destination it looks at. The stored destinations aren't known
    // yet at this point; optionsFor brings them in for each target.
    if (parser.isSet(kFromOption)) {
        const QString from = parser.value(kFromOption);
        if (isIPv6Destination(options.destination)) {
            context.out.error(loadString(StringId::CLI_FROM_WITH_IPV6));
            return std::nullopt;
        }
        // A dotted address must belong to this machine and becomes the single source. Any other
        // text is read as an interface, and all the IPv4 addresses found for it become sources. A
        // dotted address of another machine matches neither branch, so the sources stay empty and
        // the error below covers it, as it does an interface without IPv4 addresses.
        if (isDottedIPv4(from) && isLocalIPv4Address(from.toLatin1()))
            options.sources = {from.toStdString()};
        else if (!isDottedIPv4(from))
            options.sources = IPv4AddressesOf(from.toStdString());
        if (options.sources.empty()) {
            context.out.error(loadString(StringId::CLI_BAD_SOURCE).arg(from));
            return std::nullopt;
        }
    }
    if (parser.isSet(kRepeatOption)) {
        const std::optional<int> repeat = numberIn(parser.value(kRepeatOption), 1, kMaxRepeat);
        if (!repeat) {
            context.out.error(
                loadString(StringId::CLI_BAD_REPEAT).arg(parser.value(kRepeatOption)));
            return std::nullopt;
        }
        options.repeat = *repeat;
    }
    // Either one switches it on, so the command line can add the IPv6 sends but can't turn off a
    // stored setting.
    options.ipv6AllNodes = parser.isSet(kIPv6Option) || wakeIPv6(context.store());
    return options;
}

// The options of the command line, with a stored computer's own destination and port where the
// command line gives none, and its SecureOn password.
LocalWakeOptions optionsFor(const WakeTarget& target, LocalWakeOptions options,
                            const QCommandLineParser& parser)
{
    // A copy, so that clearing fields here leaves the target's entry alone. The shared options
    // also come in by value, which keeps one computer's stored port or password from reaching the
    // next target.
    DeliveryOptions stored = target.plan.entry.options;
    if (parser.isSet(kToOption))
        stored.destination.clear();
    // 0 stands for no stored port. With a stored 7 and --port 40000, the 7 is cleared first, so
    // that applying the stored options keeps 40000.
    if (parser.isSet(kPortOption))
        stored.port = 0;
    applyDeliveryOptions(stored, options);
    return options;
}

// A stored name first, then a MAC; a usage message and nothing for anything else.
std::optional<WakeTarget> resolve(CliContext& context, const PowerOnFlow& flow, const QString& text)
{
    WakeTarget target;
    target.label = text;
    // Looking up the name comes before any parsing as a MAC, so a computer whose stored name looks
    // like a MAC is found by that name.
    target.plan = flow.prepare(context.store(), text);
    if (target.plan.listed) {
        if (target.plan.road == PowerOnRoad::Remote) {
            // No service, or one that can't be read: nothing goes out, for any target.
            QString problem;
            if (!parseServiceAddress(QString::fromUtf8(target.plan.serviceHost), problem)) {
                context.out.error(labelPrefix(text) + problem);
                return std::nullopt;
            }
            // A remote target leaves without the address test below, which is for the local road.
            return target;
        }
        // Read as the window reads a stored MAC, once, by Prepare.
        if (!target.plan.address) {
            context.out.error(labelPrefix(text) + loadString(StringId::IDS_BAD_MAC));
            return std::nullopt;
        }
        return target;
    }
    const std::optional<MacAddress> given = parseMacAddress(text);
    if (!given) {
        // The stored names are gathered just for the message, which can suggest those close to the
        // mistyped text.
        QStringList names;
        for (const ComputerEntry& entry : readComputerList(context.store()))
            names.append(entry.name);
        context.out.error(
            withCloseMatches(loadString(StringId::CLI_BAD_TARGET).arg(text), text, names));
        return std::nullopt;
    }
    // Replaces the plan that prepare made for the unlisted text; the label keeps the MAC as it was
    // typed.
    target.plan = planForAddress(*given);
    return target;
}

// Builds the fields that both roads share. Callers add what they alone know, such as sources,
// online or seconds, before they hand the row out.
QJsonObject rowOf(const WakeTarget& target, const QString& result)
{
    // A MAC given on the command line names no stored computer.
    ComputerEntry entry = target.plan.entry;
    if (!target.plan.listed)
        entry.name.clear();
    return entryRow(entry, {{QStringLiteral("road"), target.plan.road == PowerOnRoad::Local
                                                         ? QStringLiteral("local")
                                                         : QStringLiteral("remote")},
                            {QStringLiteral("result"), result}});
}

// Rounds to the nearest second: 1499 ms gives 1999 / 1000 = 1, and 1500 ms gives 2000 / 1000 = 2.
int roundedSeconds(std::chrono::milliseconds duration)
{
    return static_cast<int>((duration.count() + 500) / 1000);
}

// Watches for the computer to come up, on the local network or through the service, by its road;
// false, with the message, when it did not in time.
bool waitForIt(CliContext& context, HttpPoster& poster, const WakeTarget& target,
               std::chrono::seconds limit, QJsonObject& row)
{
    // What was sent is said before the wait, which may take minutes.
    context.out.flush();
    const QString prefix = labelPrefix(target.label);
    // No elapsed time gives -1, so the first call is shown even at 0 seconds.
    qint64 shownSeconds = -1;
    const auto progress = [&](std::chrono::milliseconds elapsed) {
        const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
        // The wait may report more often than once a second; the line is redrawn only when the
        // whole second changes. The cast cuts off, so 1999 ms still shows 1 here, while the final
        // message rounds it to 2.
        if (seconds == shownSeconds)
            return;
        shownSeconds = seconds;
        context.out.showProgress(prefix + loadString(StringId::IDS_STATUS_WAITING).arg(seconds));
    };
    // Shows the waiting line at once, without depending on when the wait first reports.
    progress(std::chrono::milliseconds(0));
    WaitOutcome waited;
    if (target.plan.road == PowerOnRoad::Remote) {
        ServiceWaitOptions options;
        options.limit = limit;
        waited =
            waitUntilOnlineThroughService(poster, target.plan.serviceHost, target.plan.entry.sn,
                                          target.plan.entry.mac, options, progress);
    } else {
        WaitOptions options;
        options.limit = limit;
        // The address is used without a test: resolve turns away a listed local computer that has
        // none.
        waited = waitUntilOnline(*target.plan.address, options, progress);
    }
    // The progress line has to end before the outcome is printed, whichever way the wait went.
    context.out.endProgress();
    const bool online = waited.result == WaitResult::Online;
    // Written for both outcomes; seconds is added only when the computer came up.
    row.insert(QStringLiteral("online"), online);
    if (!online) {
        context.out.error(prefix + loadString(StringId::IDS_STATUS_WAIT_TIMED_OUT)
                                       .arg(static_cast<qint64>(limit.count())));
        return false;
    }
    row.insert(QStringLiteral("seconds"), roundedSeconds(waited.took));
    context.out.line(prefix +
                     loadString(StringId::IDS_STATUS_AWAKE).arg(roundedSeconds(waited.took)));
    return true;
}

// True only when sendFailureText finds nothing to report and, if a wait was asked for, the
// computer came up in time.
bool wakeLocal(CliContext& context, const PowerOnFlow& flow, HttpPoster& poster,
               const WakeTarget& target, const LocalWakeOptions& options,
               std::optional<std::chrono::seconds> wait)
{
    const QList<PacketSent> sent = flow.run(target.plan, options).sent;
    QStringList sources;
    bool failed = false;
    // Several packets can share a source, so each address is listed once, in the order of its
    // first packet. A single packet that wasn't sent marks the whole target as failed.
    for (const PacketSent& one : sent) {
        const QString source = QString::fromLatin1(one.localAddress);
        failed = failed || one.outcome != SendOutcome::Sent;
        if (!sources.contains(source))
            sources.append(source);
    }
    // The empty case must be tested first: with no packets, failed is still false and the result
    // would read as sent.
    const QString result = sent.isEmpty() ? QStringLiteral("no-source")
                           : !failed      ? QStringLiteral("sent")
                                          : QStringLiteral("send-failed");
    QJsonObject row = rowOf(target, result);
    row.insert(QStringLiteral("sources"), QJsonArray::fromStringList(sources));
    bool done = false;
    // Any failure text, even for one source among several, skips the wait and leaves done false.
    if (const QString problem = sendFailureText(target.label, sent); !problem.isEmpty()) {
        context.out.error(problem);
    } else {
        context.out.line(
            loadString(StringId::CLI_PACKETS_SENT).arg(target.label, listText(sources)));
        // Without --wait the sending alone counts as done. The row goes out after this line
        // because waitForIt still writes to it.
        done = !wait || waitForIt(context, poster, target, *wait, row);
    }
    context.out.row(row);
    return done;
}

bool wakeRemote(CliContext& context, const PowerOnFlow& flow, HttpPoster& poster,
                const WakeTarget& target, std::optional<std::chrono::seconds> wait)
{
    // Runs the plan without local options, so --port, --to, --from and --repeat have no effect on
    // a computer behind the service.
    const PowerOnOutcome outcome = flow.run(target.plan);
    const QString prefix = labelPrefix(target.label);
    switch (outcome.result) {
    case PowerOnResult::ServiceSuccess: {
        QJsonObject row = rowOf(target, QStringLiteral("success"));
        context.out.line(prefix + loadString(StringId::IDS_WAKE_SENT));
        // Success means that the service replied so, not that the computer is up; only the wait
        // finds that out and can still turn this into a failure.
        const bool done = !wait || waitForIt(context, poster, target, *wait, row);
        context.out.row(row);
        return done;
    }
    case PowerOnResult::ServiceError:
        context.out.row(rowOf(target, QStringLiteral("error")));
        context.out.error(prefix + loadString(StringId::IDS_WAKE_FAILED));
        return false;
    case PowerOnResult::ServiceOther:
        context.out.row(rowOf(target, QStringLiteral("unknown-reply")));
        context.out.error(loadString(StringId::CLI_SERVICE_UNKNOWN).arg(target.label));
        return false;
    // Two messages in one: which target got no answer, then which service was asked and how the
    // exchange failed.
    case PowerOnResult::ExchangeFailed:
        context.out.row(rowOf(target, QStringLiteral("no-answer")));
        context.out.error(loadString(StringId::CLI_SERVICE_NO_ANSWER).arg(target.label) + u'\n' +
                          loadString(StringId::IDS_SERVICE_NO_ANSWER)
                              .arg(outcome.service, httpFailureText(outcome.failure)));
        return false;
    // PacketsSent and NothingSent belong to the local road; the others are cases that resolve has
    // already refused. They leave the switch for the shared ending below, which counts as not
    // done.
    case PowerOnResult::NotListed:
    case PowerOnResult::BadMac:
    case PowerOnResult::PacketsSent:
    case PowerOnResult::NothingSent:
    case PowerOnResult::NoService:
    case PowerOnResult::BadService:
        break;
    }
    // Refused before anything was sent (see resolve).
    context.out.row(rowOf(target, QStringLiteral("no-answer")));
    context.out.error(prefix + outcome.service);
    return false;
}

} // namespace

void declareWake(QCommandLineParser& parser)
{
    parser.addOption({kPortOption, loadString(StringId::CLI_OPT_PORT), QStringLiteral("N")});
    parser.addOption({kToOption, loadString(StringId::CLI_OPT_TO), QStringLiteral("ADDRESS")});
    parser.addOption(
        {kFromOption, loadString(StringId::CLI_OPT_FROM), QStringLiteral("ADDRESS|INTERFACE")});
    parser.addOption({kRepeatOption, loadString(StringId::CLI_OPT_REPEAT), QStringLiteral("N")});
    parser.addOption({kIPv6Option, loadString(StringId::CLI_OPT_IPV6)});
    // Qt's parser has no option whose value may be left out, so --wait is a plain flag and the
    // seconds travel in a hidden option of their own.
    parser.addOption({kWaitOption, loadString(StringId::CLI_OPT_WAIT)});
    // "--wait=SECONDS" reaches the parser as "--wait --wait-seconds=SECONDS" (see cli.cpp).
    QCommandLineOption seconds(kWaitSecondsOption, QString(), QStringLiteral("SECONDS"));
    seconds.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(seconds);
}

int runWake(CliContext& context, const QCommandLineParser& parser)
{
    // The sends' own diagnostics would mix with the results on standard output.
    SystemPacketSender sender(SendDiagnostics{nullptr, nullptr});
    // The sender and the poster are declared before the flow made from them, so they are destroyed
    // after it. The poster also serves the waits.
    CurlHttpPoster poster;
    const PowerOnFlow flow(sender, poster);

    QStringList texts = commandArguments(parser);
    if (texts.isEmpty()) {
        const QString name = computerDefault(context.store());
        // The default must still be in the list. A name left over from a removed computer, or a
        // bare MAC stored as the default, ends with the same message as no default at all.
        if (name.isEmpty() || !flow.prepare(context.store(), name).listed) {
            context.out.error(loadString(StringId::CLI_NO_DEFAULT));
            return ExitUsage;
        }
        texts = {name};
    }
    const std::optional<LocalWakeOptions> options = localOptions(context, parser);
    if (!options)
        return ExitUsage;
    // Empty means not to wait at all; both roads test for that before they call waitForIt.
    std::optional<std::chrono::seconds> wait;
    if (parser.isSet(kWaitOption)) {
        // The default goes through the same check as a given number. Seconds that arrive without
        // --wait are never looked at.
        const QString given = parser.isSet(kWaitSecondsOption)
                                  ? parser.value(kWaitSecondsOption)
                                  : QString::number(kDefaultWaitSeconds);
        const std::optional<int> seconds = numberIn(given, 1, kMaxWaitSeconds);
        if (!seconds) {
            context.out.error(loadString(StringId::CLI_BAD_WAIT).arg(given));
            return ExitUsage;
        }
        wait = std::chrono::seconds(*seconds);
    }
    // Every target is checked before the first is woken: a typo sends nothing.
    QList<WakeTarget> targets;
    for (const QString& text : std::as_const(texts)) {
        std::optional<WakeTarget> target = resolve(context, flow, text);
        if (!target)
            return ExitUsage;
        targets.append(std::move(*target));
    }
    bool allDone = true;
    // One target is finished, its wait included, before the next is sent to: three targets with
    // --wait=120 can take about six minutes if none comes up.
    for (const WakeTarget& target : std::as_const(targets)) {
        const bool done = target.plan.road == PowerOnRoad::Local
                              ? wakeLocal(context, flow, poster, target,
                                          optionsFor(target, *options, parser), wait)
                              : wakeRemote(context, flow, poster, target, wait);
        // done is worked out before this line, so an earlier failure never keeps a later target
        // from being woken.
        allDone = allDone && done;
    }
    return allDone ? ExitDone : ExitFailed;
}
