/*
 * Turns one wake request into a list of sends and records what became of each. The packet is built
 * and the destination resolved once, then the sources are chosen, the sends of one round are laid
 * out, and that round is replayed through the outlet as often as asked. Failures become entries in
 * the result instead of ending the run, and failedSources condenses such a result to one entry per
 * source.
 */
#include "base/localroad.h"

#include "base/magicpacket.h"
#include "base/packetipv6.h"
#include "base/packetoutlet.h"
#include "base/wakedestination.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

// Where each round's sends go: from which source to which address.
struct RoundSend
{
    std::string source;
    std::string destination;
};

std::vector<RoundSend> allNodesSends(PacketOutlet& outlet)
{
    std::vector<RoundSend> sends;
    // The interface name serves twice, as the source and as the scope after '%', because the same
    // group address exists on each link: eth0 gives the source "eth0" and a destination ending in
    // "%eth0".
    for (const std::string& interface : outlet.ipv6Interfaces())
        sends.push_back({interface, std::string(kAllNodes) + '%' + interface});
    return sends;
}

} // namespace

std::vector<SourceSend> sendFromEverySource(PacketOutlet& outlet, const MacAddress& address,
                                            const LocalWakeOptions& options)
{
    const MagicPacket packet =
        buildMagicPacket(address, options.password ? &*options.password : nullptr);
    // Looked up once for all sends, so that every source sends to the same address.
    const std::optional<std::string> destination = resolveDestination(options.destination);
    // An IPv6 address given, or the only address a name has: one send, the system's source.
    const bool toIPv6 = destination ? isIPv6Destination(*destination)
                                    : destinationKind(options.destination) == DestinationKind::IPv6;
    const std::vector<std::string> sources = toIPv6 ? std::vector<std::string>{kAnyIPv6Source}
                                             : options.sources.empty() ? outlet.localAddresses()
                                                                       : options.sources;
    std::vector<SourceSend> sends;
    // Returning here also leaves out the all-nodes sends, even when ipv6AllNodes is set.
    if (!destination) {
        for (const std::string& source : sources)
            sends.push_back({source, SendOutcome::NotSent, toIPv6 ? ENODEV : EHOSTUNREACH});
        return sends;
    }
    std::vector<RoundSend> round;
    for (const std::string& source : sources)
        round.push_back({source, *destination});
    if (options.ipv6AllNodes) {
        std::vector<RoundSend> allNodes = allNodesSends(outlet);
        // Recorded once, ahead of the rounds, and not again for each repeat.
        if (allNodes.empty())
            sends.push_back({kAllNodes, SendOutcome::NotSent, ENODEV});
        round.insert(round.end(), allNodes.cbegin(), allNodes.cend());
    }
    // The clamp keeps a negative repeat from turning into a huge size_t; the loop below then runs
    // no round. Two sources, one all-nodes interface and repeat 3 reserve room for 9 sends.
    sends.reserve(sends.size() + round.size() * static_cast<size_t>(std::max(options.repeat, 0)));
    for (int repeat = 0; repeat < options.repeat; ++repeat) {
        // The pause falls between rounds only: 3 rounds with a gap of 100 ms wait twice, 200 ms in
        // all.
        if (repeat > 0)
            std::this_thread::sleep_for(options.repeatGap);
        for (const RoundSend& one : round) {
            // The target borrows the destination's text, which round keeps alive during the send.
            const MagicPacketTarget target{options.port, one.destination.c_str()};
            int error = 0;
            const SendOutcome outcome = outlet.send(one.source.c_str(), packet, target, error);
            sends.push_back({one.source, outcome, error});
        }
    }
    return sends;
}

std::vector<SourceSend> failedSources(const std::vector<SourceSend>& sends)
{
    std::vector<SourceSend> failed;
    for (const SourceSend& one : sends) {
        // The first failure of a source wins, so one that fails in rounds 1 and 3 is listed with
        // the error of round 1. A success in another round does not take it off the list.
        const bool seen = std::any_of(failed.cbegin(), failed.cend(), [&](const SourceSend& f) {
            return f.localAddress == one.localAddress;
        });
        if (one.outcome != SendOutcome::Sent && !seen)
            failed.push_back(one);
    }
    return failed;
}
