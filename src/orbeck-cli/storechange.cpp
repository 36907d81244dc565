#include "orbeck-cli/storechange.h"

#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/settings/storeeditlock.h"
#include "core/strings/stringtable.h"
#include "orbeck-cli/clioutput.h"

#include <QDir>
#include <QFileInfo>

int runChangingStore(const CliCommand& command, CliContext& context,
                     const QCommandLineParser& parser)
{
    // A first save makes the store's folder; the lock lives beside the store.
    QDir().mkpath(QFileInfo(context.storePath).absolutePath());
    const StoreEditLock lock(context.storePath);
    if (!lock.isLocked()) {
        context.out.error(
            loadString(StringId::CLI_STORE_BUSY).arg(QDir::toNativeSeparators(context.storePath)));
        return ExitFailed;
    }
    // Read here for the first time in this program, under the lock: Qt keeps what it read with the
    // file's size and time, and a read that meets another program's save could keep the old text
    // with the new file's size and time, and never notice the save.
    ProfileStore& store = context.store();
    store.reload();
    if (command.kind == CommandKind::ChangesList)
        context.list = readComputerList(store);
    const int code = command.run(context, parser);
    if (code != ExitDone)
        return code;
    // The list and the values written beside it reach the file together, or not at all.
    if (!context.listChanged && !context.valuesChanged)
        return ExitDone;
    const bool saved = context.listChanged ? writeComputerList(store, context.list) : store.flush();
    if (!saved) {
        context.out.dropResults();
        const StringId message = command.kind == CommandKind::ChangesSettings
                                     ? StringId::IDS_SETTINGS_NOT_SAVED
                                     : StringId::IDS_SAVE_LIST_FAILED;
        context.out.error(loadString(message).arg(QDir::toNativeSeparators(store.fileName())));
        return ExitFailed;
    }
    return ExitDone;
}

void stageDefault(CliContext& context, const QString& name)
{
    context.store().writeProfileString(kComputerListSection, kComputerDefaultEntry, name);
    context.valuesChanged = true;
}
