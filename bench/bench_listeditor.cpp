// The list editor with 10,000 computers: opening it, importing a list file (every computer new,
// and every computer listed already), exporting it and saving it.

#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "gui/common/filechooser.h"
#include "gui/common/messagebox.h"
#include "gui/list/computerlistdialog.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int kComputers = 10000;

// What main prepares once and the benchmarks share. dir is declared first and so destroyed last,
// after the stores whose files lie in it.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<ProfileStore> emptyStore;
    std::unique_ptr<ProfileStore> fullStore;
    QString listFile;
    QString exportFile;
    // Raised by the message handler in main. The export and save benchmarks take a count above
    // zero as a failure, since the dialog methods they call give them no result to check.
    int messages = 0;
};

// Points at a local of main and owns nothing. It is set once the data is complete and cleared
// before that local goes, so it may be used only while benchmarks run.
Fixture* fixture = nullptr;

ComputerList makeComputers()
{
    ComputerList computers;
    computers.reserve(kComputers);
    for (int i = 0; i < kComputers; ++i) {
        // The number fills the last three bytes, so no two computers share a MAC: 9999 is 0x270F
        // and gives 00-1A-2B-00-27-0F.
        const QString mac = QStringLiteral("00-1A-2B-%1-%2-%3")
                                .arg((i >> 16) & 0xFF, 2, 16, QChar(u'0'))
                                .arg((i >> 8) & 0xFF, 2, 16, QChar(u'0'))
                                .arg(i & 0xFF, 2, 16, QChar(u'0'))
                                .toUpper();
        const QString sn =
            i % 2 ? QStringLiteral("SN%1").arg(i % 10000, 4, 10, QChar(u'0')) : QString();
        computers.append({QStringLiteral("办公室电脑-%1").arg(i + 1), mac, sn});
    }
    return computers;
}

bool writeListFile(const QString& path, const ComputerList& computers)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<computers>\n");
    for (const ComputerEntry& entry : computers) {
        // The values stand in double quotes, so quotes, ampersands and angle brackets must be
        // escaped for the file to stay well-formed XML.
        text += QStringLiteral("  <computer name=\"%1\" mac=\"%2\" sn=\"%3\"/>\n")
                    .arg(entry.name.toHtmlEscaped(), entry.mac.toHtmlEscaped(),
                         entry.sn.toHtmlEscaped());
    }
    text += QStringLiteral("</computers>\n");
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

void BM_OpenEditor(benchmark::State& state)
{
    for (auto _ : state) {
        // Held by pointer so that the dialog can be destroyed while the clock is stopped; a plain
        // local would be destroyed at the end of the timed pass.
        auto dialog = std::make_unique<CComputerListDialog>(*fixture->fullStore);
        dialog->show();
        // show() leaves work to the event loop. Running the pending events here counts it as part
        // of opening.
        QCoreApplication::processEvents();
        state.PauseTiming();
        dialog.reset();
        state.ResumeTiming();
    }
}

// Shared body of the two import benchmarks; allListed picks the store that already holds the
// computers of the list file.
void BM_Import(benchmark::State& state, bool allListed)
{
    FileChooser::setHandler([](const FileChooser::Request&) { return fixture->listFile; });
    ProfileStore& store = allListed ? *fixture->fullStore : *fixture->emptyStore;
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass gets a fresh dialog, so no import starts from what the one before it left in
        // the editor. Building and destroying it are not timed.
        auto dialog = std::make_unique<CComputerListDialog>(store);
        state.ResumeTiming();
        dialog->onImport();
        state.PauseTiming();
        dialog.reset();
        state.ResumeTiming();
    }
    FileChooser::setHandler({});
}

void BM_ImportAllNew(benchmark::State& state)
{
    BM_Import(state, false);
}

void BM_ImportAllListed(benchmark::State& state)
{
    BM_Import(state, true);
}

void BM_Export(benchmark::State& state)
{
    FileChooser::setHandler([](const FileChooser::Request&) { return fixture->exportFile; });
    // One dialog serves all passes, so only the export itself is measured.
    CComputerListDialog dialog(*fixture->fullStore);
    for (auto _ : state)
        dialog.onExport();
    FileChooser::setHandler({});
    if (fixture->messages > 0)
        state.SkipWithError("the export failed");
}

// Not a target of its own, but what the user waits for after OK: the whole list rewritten.
void BM_SaveOnOK(benchmark::State& state)
{
    CComputerListDialog dialog(*fixture->fullStore);
    for (auto _ : state)
        dialog.onOK();
    if (fixture->messages > 0)
        state.SkipWithError("the store could not be written");
}

BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportAllNew)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportAllListed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveOnOK)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Headless, and with no chance of touching the user's settings.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Fixture data;
    if (!data.dir.isValid())
        return 1;
    // Set before QApplication exists and before any store is opened, so that settings looked up
    // under the config home land in the temporary directory.
    qputenv("XDG_CONFIG_HOME", data.dir.filePath(QStringLiteral("config")).toLocal8Bit());
    ::benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);

    const ComputerList computers = makeComputers();
    data.emptyStore =
        std::make_unique<ProfileStore>(data.dir.filePath(QStringLiteral("empty.conf")));
    data.fullStore = std::make_unique<ProfileStore>(data.dir.filePath(QStringLiteral("full.conf")));
    data.listFile = data.dir.filePath(QStringLiteral("computers.xml"));
    data.exportFile = data.dir.filePath(QStringLiteral("exported.xml"));
    if (!writeComputerList(*data.fullStore, computers) || !writeListFile(data.listFile, computers))
        return 1;
    // Answers at once in place of a real message box, which would wait for a click that never
    // comes.
    MessageBox::setHandler([&data](const QString&, MessageIcon) {
        ++data.messages;
        return 0;
    });
    fixture = &data;

    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}
