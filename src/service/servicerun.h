#pragma once

#include "core/strings/stringtable.h"
#include "service/inifile.h"
#include "service/logline.h"

#include <optional>
#include <QCoreApplication>
#include <QString>

/// The frame the relay and the box live in: the command line, the configuration file, the log,
/// systemd's readiness and watchdog, the stop signals and the orderly stop. runService below puts
/// a program into it.
class ServiceFrame final
{
public:
    /// Blocks the stop signals, before any thread starts, so that every thread inherits the mask,
    /// and names the log.
    ServiceFrame(int& argc, char** argv, const char* name, StringId description);
    Q_DISABLE_COPY_MOVE(ServiceFrame)

    /// Reads the command line (ending the process for --help and --version) and the
    /// configuration file it names; nothing, after saying why, when either can't be read.
    std::optional<IniFile> readConfigFile();
    /// Tells systemd and the log that the service works.
    void ready(const QString& line);
    /// Feeds systemd's watchdog until SIGTERM or SIGINT, then tells systemd and the log that the
    /// service stops.
    void waitForStop();
    void stopped();

private:
    /// Comes first: the signals are blocked before QCoreApplication may start a thread.
    struct EarlySetUp
    {
        explicit EarlySetUp(const char* name);
    };

    EarlySetUp m_earlySetUp;
    QCoreApplication m_app;
    const StringId m_description;
};

/// Exit codes of a service: the ones systemd's Restart=on-failure restarts after.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadConfig = 2;

/// Runs a service program from start to stop. Program has:
/// - Config, a struct whose member initialisers are the defaults, with a logLevel member;
/// - static bool readConfig(const IniFile&, Config&, QString& error);
/// - a constructor from const Config&, which starts nothing;
/// - int start(QString& error): 0 once it works, else an exit code, the reason in error;
/// - QString readyLine(): what the log says once it works;
/// - void stop(): ends its work in order, before the process exits.
template <class Program>
int runService(int argc, char* argv[], const char* name, StringId description)
{
    ServiceFrame frame(argc, argv, name, description);
    const std::optional<IniFile> file = frame.readConfigFile();
    if (!file)
        return kExitBadConfig;
    typename Program::Config config;
    QString error;
    if (!Program::readConfig(*file, config, error)) {
        logLine(LogLevel::Error, error);
        return kExitBadConfig;
    }
    setLogLevel(config.logLevel);
    Program program(config);
    if (const int exit = program.start(error); exit != 0) {
        logLine(LogLevel::Error, error);
        return exit;
    }
    frame.ready(program.readyLine());
    frame.waitForStop();
    program.stop();
    frame.stopped();
    return 0;
}
