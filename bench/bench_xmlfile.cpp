/*
 * Times saving an XML list of 10,000 computers and reading it back, through CXMLComputerList and
 * through readListFile. Each benchmark works in a temporary directory of its own, and the two that
 * read write their file with saveFilled before the clock starts. The saving one fills a new list
 * in every pass, so its time covers building the list as well as writing it. The reading ones
 * compare the number of computers with the number written, which turns a failed setup or a short
 * read into an error instead of a fast result.
 */
#include "core/xmlfile/listfile.h"
#include "core/xmlfile/xmlcomputerlist.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

constexpr int kComputers = 10000;

// Expects a list on which createNew() has been called, as both callers do. The number fills the
// fourth and fifth bytes of the MAC: 9999 gives 00-01-06-27-0F-2A.
void fillList(CXMLComputerList& list)
{
    for (int i = 0; i < kComputers; ++i) {
        const QString number = QString::number(i);
        list.addComputer(QStringLiteral("办公室电脑 ") + number,
                         QStringLiteral("00-01-06-%1-%2-2A")
                             .arg(i / 256 % 256, 2, 16, QLatin1Char('0'))
                             .arg(i % 256, 2, 16, QLatin1Char('0'))
                             .toUpper(),
                         i % 2 ? QStringLiteral("SN%1").arg(i % 10000, 4, 10, QLatin1Char('0'))
                               : QString());
    }
}

void saveFilled(const QString& path)
{
    CXMLComputerList list;
    list.createNew();
    fillList(list);
    list.save(path);
}

void BM_SaveTenThousand(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xml"));
    for (auto _ : state) {
        CXMLComputerList list;
        list.createNew();
        fillList(list);
        if (!list.save(path))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveTenThousand)->Unit(benchmark::kMillisecond);

void BM_OpenTenThousand(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xml"));
    saveFilled(path);
    for (auto _ : state) {
        CXMLComputerList list;
        // Opening is timed together with fetching each computer. Its result is not looked at here;
        // the count below shows whether the list was read.
        list.open(path);
        QString name, mac, sn;
        quint32 read = 0;
        for (quint32 i = 0; i < list.getCount(); ++i)
            read += list.getComputer(i, name, mac, sn) ? 1 : 0;
        if (read != kComputers)
            state.SkipWithError("read back too few computers");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_OpenTenThousand)->Unit(benchmark::kMillisecond);

// What an import reads: the whole file as a list.
void BM_ReadListFileTenThousand(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xml"));
    saveFilled(path);
    for (auto _ : state) {
        const std::optional<ComputerList> entries = readListFile(path);
        if (!entries || entries->size() != kComputers)
            state.SkipWithError("read back too few computers");
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_ReadListFileTenThousand)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Nothing here makes a window, so the core application object is enough and no display
    // platform is needed.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
