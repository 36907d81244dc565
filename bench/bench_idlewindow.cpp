// What an idle main window sends on its LAN: the window shows one computer without an SN and
// watches the real network from inside a pair of namespaces of its own (root only), one /24 up;
// every ARP request and IPv4 datagram that reaches the other side within the run (60 s unless
// an argument says otherwise) is counted, for a computer that is absent and for one that is up.
#include "core/list/macaddress.h"
#include "fakenetwork.h"
#include "gui/app/orbeckdlg.h"
#include "gui/common/messagebox.h"
#include "netns.h"
#include "tempstore.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

namespace {

enum Computer
{
    kAbsent,
    kPresent,
};

void BM_IdleWindow(benchmark::State& state)
{
    const NetnsPair pair;
    if (!pair.error().isEmpty()) {
        state.SkipWithError(qPrintable(pair.error()));
        return;
    }
    if (!pair.change({"-n", pair.sender(), "link", "set", "wsa1", "down"})) {
        state.SkipWithError("the second link can't be taken down");
        return;
    }
    const std::optional<MacAddress> live = NetnsPair::hardwareAddress(pair.receiver(), "wrb0");
    const QString mac =
        state.range(0) == kPresent ? formatMacAddress(*live) : QStringLiteral("02-00-5E-00-53-01");
    const std::unique_ptr<FrameCapture> capture = FrameCapture::openIn(pair.receiver());
    if (!capture) {
        state.SkipWithError("no capture");
        return;
    }
    const int seconds = static_cast<int>(state.range(1));
    int arp = 0;
    int datagrams = 0;
    int dropped = 0;
    for (auto _ : state) {
        TempStore temp(storeText({"PC," + mac + ","}));
        Journal journal;
        FakePacketSender sender(journal, {});
        FakeHttpPoster poster(journal);
        NetnsNetworkWatcher watcher(pair.sender());
        capture->take();
        COrbeckDlg dlg(temp.store(), sender, poster, watcher);
        dlg.show();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            // Half a second of the window's own event loop between two reads of the capture.
            QEventLoop loop;
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            loop.exec();
            const FrameCapture::Seen seen = capture->take();
            arp += static_cast<int>(seen.arpTargets.size());
            datagrams += static_cast<int>(seen.ipv4Destinations.size());
            dropped = seen.dropped;
        }
        dlg.hide();
    }
    state.counters["arp"] = arp;
    state.counters["datagrams"] = datagrams;
    state.counters["dropped"] = dropped;
}
BENCHMARK(BM_IdleWindow)
    ->ArgNames({"present", "seconds"})
    ->Args({kAbsent, 60})
    ->Args({kPresent, 60})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Headless, and with no chance of touching the user's settings.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    ::benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    MessageBox::setHandler([](const QString&, MessageIcon) { return 0; });
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
