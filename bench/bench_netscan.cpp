// The scan of a /24 with one live host, and the status of a hundred listed computers, run in a
// pair of network namespaces of their own (root only): the first must end well under 3 s, the
// second must cost at most one sweep.
#include "core/net/networkscan.h"
#include "core/net/onlinestatus.h"
#include "netns.h"

#include <benchmark/benchmark.h>

namespace {

QString noName(IPv4)
{
    return {};
}

// The fixture with only its first link up: one /24, one live host at 192.0.2.2.
bool oneSubnet(const NetnsPair& pair, benchmark::State& state)
{
    if (!pair.error().isEmpty()) {
        state.SkipWithError(qPrintable(pair.error()));
        return false;
    }
    if (!pair.change({"-n", pair.sender(), "link", "set", "wsa1", "down"})) {
        state.SkipWithError("the second link can't be taken down");
        return false;
    }
    return true;
}

void BM_ScanSlash24OneLiveHost(benchmark::State& state)
{
    const NetnsPair pair;
    if (!oneSubnet(pair, state))
        return;
    ScanOptions options;
    options.lookup = noName;
    ScanResult result;
    for (auto _ : state)
        runInNetns(pair.sender(), [&] { result = scanNetwork({}, options); });
    state.counters["probes"] = result.probesSent;
    state.counters["devices"] = static_cast<double>(result.devices.size());
}
BENCHMARK(BM_ScanSlash24OneLiveHost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Status100Listed(benchmark::State& state)
{
    const NetnsPair pair;
    if (!oneSubnet(pair, state))
        return;
    const std::optional<MacAddress> live = NetnsPair::hardwareAddress(pair.receiver(), "wrb0");
    ComputerList entries{{"live", formatMacAddress(*live), ""}};
    for (int i = 1; i < 100; ++i)
        entries.append({QString::number(i), QString("02-00-5E-10-00-%1").arg(i, 2, 16, QChar('0')),
                        i % 10 == 0 ? "ABC123" : ""});
    StatusReport report;
    int mostSweeps = 0;
    for (auto _ : state) {
        runInNetns(pair.sender(), [&] { report = checkOnlineStatus(entries); });
        mostSweeps = std::max(mostSweeps, report.sweeps);
    }
    state.counters["sweeps_max"] = mostSweeps;
    state.counters["probes"] = report.probesSent;
    state.counters["online"] = static_cast<double>(report.statuses.count(OnlineStatus::Online));
}
BENCHMARK(BM_Status100Listed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
