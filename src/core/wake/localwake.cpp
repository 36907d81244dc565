#include "core/wake/localwake.h"

#include "base/magicpacket.h"
#include "core/wake/wakenetwork.h"

#include <thread>

QList<PacketSent> WakeLocally(PacketSender& sender, const MacAddress& etherAddr,
                              const LocalWakeOptions& options)
{
    const MagicPacket packet = BuildMagicPacket(etherAddr);
    const QList<QByteArray> sources =
        options.sources.isEmpty() ? sender.LocalAddresses() : options.sources;
    const MagicPacketTarget target{options.nPort, options.destination.constData()};
    QList<PacketSent> sent;
    for (int nRound = 0; nRound < options.nRepeat; ++nRound) {
        if (nRound > 0)
            std::this_thread::sleep_for(options.repeatGap);
        for (const QByteArray& source : sources)
            sent.append({source, sender.Send(source.constData(), packet, target)});
    }
    return sent;
}
