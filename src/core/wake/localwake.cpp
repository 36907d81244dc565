#include "core/wake/localwake.h"

#include "base/magicpacket.h"
#include "core/strings/stringtable.h"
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
        for (const QByteArray& source : sources) {
            int nError = 0;
            const SendOutcome outcome = sender.Send(source.constData(), packet, target, nError);
            sent.append({source, outcome, nError});
        }
    }
    return sent;
}

QString SendFailureText(const QString& strLabel, const QList<PacketSent>& sent)
{
    if (sent.isEmpty())
        return LoadString(StringId::CLI_NO_SOURCE).arg(strLabel);
    // Each failed source once, with what the system said.
    QStringList failed;
    QStringList seen;
    for (const PacketSent& one : sent) {
        const QString source = QString::fromLatin1(one.localAddress);
        if (one.outcome == SendOutcome::Sent || seen.contains(source))
            continue;
        seen.append(source);
        failed.append(one.nError ? source + QStringLiteral("：") + qt_error_string(one.nError)
                                 : source);
    }
    if (failed.isEmpty())
        return {};
    return LoadString(StringId::CLI_SEND_FAILED).arg(strLabel, failed.join(QStringLiteral("、")));
}
