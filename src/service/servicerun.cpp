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

ServiceFrame::EarlySetUp::EarlySetUp(const char* pszName)
{
    BlockStopSignals();
    SetLogName(pszName);
}

ServiceFrame::ServiceFrame(int& argc, char** argv, const char* pszName, StringId description)
    : m_earlySetUp(pszName)
    , m_app(argc, argv)
    , m_description(description)
{}

std::optional<IniFile> ServiceFrame::readConfigFile()
{
    const QString strPath = ReadConfigOption(m_app, m_description);
    if (strPath.isEmpty())
        return std::nullopt;
    QString strError;
    std::optional<IniFile> file = ReadConfigFile(strPath, strError);
    if (!file)
        LogLine(LogLevel::Error, strError);
    return file;
}

void ServiceFrame::ready(const QString& strLine)
{
    LogLine(LogLevel::Notice, strLine);
    NotifyReady(strLine);
}

void ServiceFrame::waitForStop()
{
    const std::chrono::milliseconds feedEvery = WatchdogFeedInterval();
    std::optional<int> nSignal;
    if (feedEvery.count() > 0) {
        NotifyWatchdog();
        while (!(nSignal = WaitForStopSignal(feedEvery)))
            NotifyWatchdog();
    } else {
        while (!(nSignal = WaitForStopSignal(kIdleWait))) {
        }
    }
    LogLine(LogLevel::Notice,
            QStringLiteral("stopping on %1")
                .arg(*nSignal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT")));
    NotifyStopping();
}

void ServiceFrame::stopped()
{
    LogLine(LogLevel::Notice, QStringLiteral("stopped"));
}
