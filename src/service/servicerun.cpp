/*
 * Carries a service program through its outer life, from early set-up to the last log line.
 * runService calls the steps in order: read the configuration, report readiness, wait for a stop,
 * and put the program's own start and stop in between. The waiting keeps the main thread busy with
 * nothing but the watchdog and the stop signals.
 */
#include "service/servicerun.h"

#include "service/configfile.h"
#include "service/programoptions.h"
#include "service/stopsignals.h"
#include "service/systemdnotify.h"

#include <csignal>

namespace {

/// Without a watchdog the loop has nothing to do but wait.
constexpr std::chrono::hours kIdleWait{1};

} // namespace

ServiceFrame::EarlySetUp::EarlySetUp(const char* name)
{
    blockStopSignals();
    setLogName(name);
}

ServiceFrame::ServiceFrame(int& argc, char** argv, const char* name, StringId description)
    : m_earlySetUp(name)
    , m_app(argc, argv)
    , m_description(description)
{}

std::optional<IniFile> ServiceFrame::readConfigFile()
{
    const QString path = readConfigOption(m_app, m_description);
    // An empty path gives up without a log line here; only a failed read is logged below.
    if (path.isEmpty())
        return std::nullopt;
    QString error;
    std::optional<IniFile> file = readConfigFileCheckingAccess(path, error);
    if (!file)
        logLine(LogLevel::Error, error);
    return file;
}

void ServiceFrame::ready(const QString& line)
{
    logLine(LogLevel::Notice, line);
    notifyReady(line);
}

void ServiceFrame::waitForStop()
{
    const std::chrono::milliseconds feedEvery = watchdogFeedInterval();
    std::optional<int> signal;
    if (feedEvery.count() > 0) {
        // Fed once before the first wait, so that the time the start took is not added to a whole
        // feed interval.
        notifyWatchdog();
        while (!(signal = waitForStopSignal(feedEvery)))
            notifyWatchdog();
    } else {
        while (!(signal = waitForStopSignal(kIdleWait))) {
        }
    }
    logLine(LogLevel::Notice,
            QStringLiteral("stopping on %1")
                .arg(*signal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT")));
    notifyStopping();
}

void ServiceFrame::stopped()
{
    logLine(LogLevel::Notice, QStringLiteral("stopped"));
}
