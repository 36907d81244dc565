// The stored list at 10,000 computers: reading it, finding the last one, filling the main window.
#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "gui/app/orbeckdlg.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

namespace {

constexpr int kComputers = 10'000;

// The file the benchmarks share. dir is declared before path because members are initialised in
// that order and path is built from dir; the constructor body then writes the list to that path.
struct StoredList
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("orbeck.conf"));

    StoredList()
    {
        ComputerList entries;
        // Odd numbers get an SN and even ones none: computer 7 has SN0007, computer 8 an empty SN.
        for (int i = 0; i < kComputers; ++i)
            entries.append(
                {QStringLiteral("电脑-%1").arg(i), QStringLiteral("00-01-06-98-91-2A"),
                 i % 2 ? QStringLiteral("SN%1").arg(i % 10000, 4, 10, QChar(u'0')) : QString()});
        ProfileStore store(path);
        writeComputerList(store, entries);
    }
};

StoredList& storedList()
{
    // Built on the first call and kept until the program ends, so the list is written once and the
    // temporary directory outlives every benchmark that opens the file.
    static StoredList list;
    return list;
}

void BM_ReadComputerList(benchmark::State& state)
{
    ProfileStore store(storedList().path);
    for (auto _ : state)
        benchmark::DoNotOptimize(readComputerList(store));
}
BENCHMARK(BM_ReadComputerList)->Unit(benchmark::kMillisecond);

void BM_LookupLastComputer(benchmark::State& state)
{
    ProfileStore store(storedList().path);
    // Numbering starts at 0, so the last of the 10,000 entries is 电脑-9999.
    const QString last = QStringLiteral("电脑-%1").arg(kComputers - 1);
    QString mac, sn;
    for (auto _ : state)
        benchmark::DoNotOptimize(lookupComputer(store, last, mac, sn));
}
BENCHMARK(BM_LookupLastComputer)->Unit(benchmark::kMillisecond);

// Opening the settings file from disk (a fresh store object re-reads it) and reading the list.
void BM_OpenStoreAndRead(benchmark::State& state)
{
    for (auto _ : state) {
        ProfileStore store(storedList().path);
        benchmark::DoNotOptimize(readComputerList(store));
    }
}
BENCHMARK(BM_OpenStoreAndRead)->Unit(benchmark::kMillisecond);

void BM_FillMainWindowPicker(benchmark::State& state)
{
    ProfileStore store(storedList().path);
    COrbeckDlg dlg(store);
    auto* combo = dlg.findChild<QComboBox*>(QStringLiteral("computerCombo"));
    for (auto _ : state) {
        // Emptying the box is part of the measured time. The item count is read after the loop,
        // from the last fill.
        combo->clear();
        dlg.fillComputerCombo();
    }
    state.counters["items"] = combo->count();
}
BENCHMARK(BM_FillMainWindowPicker)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
