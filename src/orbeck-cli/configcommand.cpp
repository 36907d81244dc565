#include "core/settings/appsettings.h"
#include "core/settings/profilestore.h"
#include "core/strings/stringtable.h"
#include "orbeck-cli/cliargs.h"
#include "orbeck-cli/clioutput.h"
#include "orbeck-cli/commands.h"

#include <QCommandLineParser>

namespace {

const QString kGet = QStringLiteral("get");
const QString kSet = QStringLiteral("set");

// The settings a user sets here, by the names the settings file gives them; case does not matter.
const QStringList& settingKeys()
{
    static const QStringList keys{kServiceHostEntry, kWakePortEntry, kWakeIPv6Entry};
    return keys;
}

QString knownKey(const QString& key)
{
    for (const QString& known : settingKeys()) {
        if (known.compare(key, Qt::CaseInsensitive) == 0)
            return known;
    }
    return {};
}

// The value in use, as the program reads it: an unreadable port shows as 9, a switch as 1 or 0.
QString valueOf(ProfileStore& store, const QString& key)
{
    if (key == kWakePortEntry)
        return QString::number(wakePort(store));
    if (key == kWakeIPv6Entry)
        return QString::number(int(wakeIPv6(store)));
    return serviceHost(store);
}

void show(CliContext& context, const QString& key)
{
    const QString value = valueOf(context.store(), key);
    context.out.line(key + u'=' + value);
    context.out.row({{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
}

// Checked by the same rules as the settings dialog's; ExitUsage with the message when refused.
int set(CliContext& context, const QString& key, const QString& text)
{
    QString problem;
    // Written here, saved by the runner once the command is done.
    if (key == kWakePortEntry) {
        const std::optional<int> port = checkWakePort(text, problem);
        if (!port) {
            context.out.error(problem);
            return ExitUsage;
        }
        context.store().writeProfileInt(kSettingsSection, kWakePortEntry, *port);
    } else if (key == kWakeIPv6Entry) {
        const std::optional<bool> on = checkWakeIPv6(text, problem);
        if (!on) {
            context.out.error(problem);
            return ExitUsage;
        }
        context.store().writeProfileInt(kSettingsSection, kWakeIPv6Entry, *on ? 1 : 0);
    } else {
        const std::optional<QString> host = checkServiceHost(text, problem);
        if (!host) {
            context.out.error(problem);
            return ExitUsage;
        }
        context.store().writeProfileString(kSettingsSection, kServiceHostEntry, *host);
    }
    context.valuesChanged = true;
    show(context, key);
    return ExitDone;
}

} // namespace

int runConfig(CliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = commandArguments(parser);
    const QString action = arguments.value(0, kGet);
    const bool getting = action == kGet && arguments.size() <= 2;
    const bool setting = action == kSet && arguments.size() == 3;
    if (!getting && !setting) {
        context.out.error(loadString(StringId::CLI_CONFIG_USAGE));
        return ExitUsage;
    }
    if (getting && arguments.size() < 2) {
        for (const QString& key : settingKeys())
            show(context, key);
        return ExitDone;
    }
    const QString key = knownKey(arguments.at(1));
    if (key.isEmpty()) {
        context.out.error(
            loadString(StringId::CLI_CONFIG_BAD_KEY).arg(arguments.at(1), listText(settingKeys())));
        return ExitUsage;
    }
    if (setting)
        return set(context, key, arguments.at(2));
    show(context, key);
    return ExitDone;
}
