/*
 * Runs the local road for callers with Qt types and words its failures. wakeLocally wraps the
 * PacketSender in an adapter, lets sendFromEverySource drive it, and turns the results back into
 * PacketSent. sendFailureText takes that list and converts it the other way, so that failedSources
 * picks the failures.
 */
#include "core/wake/localwake.h"

#include "base/packetoutlet.h"
#include "core/strings/stringtable.h"
#include "core/wake/wakenetwork.h"

namespace {

// A PacketSender seen as the local road's outlet.
class SenderOutlet final : public PacketOutlet
{
public:
    // Holds only a reference, so the sender must outlive the outlet; wakeLocally keeps the outlet
    // on its stack for one call.
    explicit SenderOutlet(PacketSender& sender)
        : m_sender(sender)
    {}
    std::vector<std::string> localAddresses() override
    {
        std::vector<std::string> addresses;
        for (const QByteArray& address : m_sender.readLocalAddresses())
            addresses.push_back(address.toStdString());
        return addresses;
    }
    std::vector<std::string> ipv6Interfaces() override
    {
        std::vector<std::string> names;
        for (const QByteArray& name : m_sender.readIPv6Interfaces())
            names.push_back(name.toStdString());
        return names;
    }
    SendOutcome send(const char* localAddress, const MagicPacket& packet,
                     const MagicPacketTarget& target, int& error) override
    {
        return m_sender.send(localAddress, packet, target, error);
    }

private:
    PacketSender& m_sender;
};

} // namespace

QList<PacketSent> wakeLocally(PacketSender& sender, const MacAddress& etherAddr,
                              const LocalWakeOptions& options)
{
    SenderOutlet outlet(sender);
    QList<PacketSent> sent;
    for (const SourceSend& one : sendFromEverySource(outlet, etherAddr, options))
        sent.append({QByteArray::fromStdString(one.localAddress), one.outcome, one.error});
    return sent;
}

QString sendFailureText(const QString& label, const QList<PacketSent>& sent)
{
    // No sends at all gets its own text; otherwise the empty list of failures below would read as
    // success.
    if (sent.isEmpty())
        return loadString(StringId::CLI_NO_SOURCE).arg(label);
    std::vector<SourceSend> sends;
    sends.reserve(size_t(sent.size()));
    for (const PacketSent& one : sent)
        sends.push_back({one.localAddress.toStdString(), one.outcome, one.error});
    QStringList failed;
    for (const SourceSend& one : failedSources(sends)) {
        const QString source = QString::fromStdString(one.localAddress);
        // Error 0 means the system gave no number, so the source stands alone without a system
        // message.
        failed.append(one.error ? labelPrefix(source) + qt_error_string(one.error) : source);
    }
    if (failed.isEmpty())
        return {};
    return loadString(StringId::CLI_SEND_FAILED).arg(label, listText(failed));
}
