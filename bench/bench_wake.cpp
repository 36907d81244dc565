// Speed of the local power-on road. Every packet stays on loopback: bound to 127.0.0.1 and sent
// to 127.0.0.1, never broadcast.

#include "base/magicpacket.h"
#include "base/packetbroadcast.h"
#include "core/list/macaddress.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/wake/wakenetwork.h"
#include "gui/app/orbeckdlg.h"
#include "gui/common/messagebox.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <QApplication>
#include <QTemporaryDir>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char kLoopback[] = "127.0.0.1";

// A UDP socket on 127.0.0.1 for the packets to land in; what overflows its buffer is dropped.
class LoopbackSink final
{
public:
    LoopbackSink()
        : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~LoopbackSink()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(LoopbackSink)

    quint16 port() const { return m_port; }

private:
    int m_fd;
    quint16 m_port = 0;
};

// The diagnostics would drown the report.
SendDiagnostics quietDiagnostics()
{
    static FILE* const null = std::fopen("/dev/null", "w");
    return {null, null};
}

// The window's local road with 127.0.0.1 as the only local address and as the destination.
class LoopbackPacketSender final : public PacketSender
{
public:
    QList<QByteArray> readLocalAddresses() override { return {kLoopback}; }
    SendOutcome send(const char* localAddress, const MagicPacket& packet,
                     const MagicPacketTarget& target, int& error) override
    {
        return sendMagicPacketFrom(localAddress, packet, {target.port, kLoopback},
                                   quietDiagnostics(), &error);
    }
};

class NoHttpPoster final : public HttpPoster
{
public:
    bool post(const QByteArray&, const QByteArray&, const QByteArray&, const QByteArray&,
              QByteArray&, HttpFailure&) override
    {
        return false;
    }
};

void BM_BuildAndSendOnePacket(benchmark::State& state)
{
    LoopbackSink sink;
    const MagicPacketTarget target{sink.port(), kLoopback};
    const SendDiagnostics diagnostics = quietDiagnostics();
    for (auto _ : state) {
        const std::optional<MacAddress> etherAddr =
            parseMacText("01-23-45-67-89-AF", MacSpelling::LooseHyphens);
        const MagicPacket packet = buildMagicPacket(*etherAddr);
        if (sendMagicPacketFrom(kLoopback, packet, target, diagnostics) != SendOutcome::Sent) {
            state.SkipWithError("the packet was not sent");
            break;
        }
    }
}
BENCHMARK(BM_BuildAndSendOnePacket)->UseRealTime();

// One press of "开机" for a computer without SN: lookup in the store, the tip (answered at once),
// the MAC conversion, the worker thread, the local event loop and one send.
void BM_LocalRoadOneAddress(benchmark::State& state)
{
    LoopbackSink sink;
    QTemporaryDir dir;
    ProfileStore store(dir.filePath(QStringLiteral("orbeck.conf")));
    writeComputerList(store, {{QStringLiteral("PC-1"), QStringLiteral("01-23-45-67-89-AF"), {}}});
    store.writeProfileInt(kSettingsSection, QStringLiteral("WakePort"), sink.port());
    store.flush();

    LoopbackPacketSender sender;
    NoHttpPoster poster;
    MessageBox::setHandler([](const QString&, MessageIcon) { return 0; });
    {
        COrbeckDlg dlg(store, sender, poster);
        for (auto _ : state)
            dlg.onPowerOn();
    }
    MessageBox::setHandler({});
}
BENCHMARK(BM_LocalRoadOneAddress)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
