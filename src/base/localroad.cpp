#include "base/localroad.h"

#include "base/magicpacket.h"
#include "base/packetoutlet.h"
#include "base/wakedestination.h"

#include <algorithm>
#include <cerrno>
#include <thread>

std::vector<SourceSend> sendFromEverySource(PacketOutlet& outlet, const MacAddress& address,
                                            const LocalWakeOptions& options)
{
    const MagicPacket packet =
        buildMagicPacket(address, options.password ? &*options.password : nullptr);
    const std::vector<std::string> sources =
        options.sources.empty() ? outlet.localAddresses() : options.sources;
    std::vector<SourceSend> sends;
    // Looked up once for all sends, so that every source sends to the same address.
    const std::optional<std::string> destination = resolveDestination(options.destination);
    if (!destination) {
        for (const std::string& source : sources)
            sends.push_back({source, SendOutcome::NotSent, EHOSTUNREACH});
        return sends;
    }
    const MagicPacketTarget target{options.port, destination->c_str()};
    sends.reserve(sources.size() * static_cast<size_t>(std::max(options.repeat, 0)));
    for (int round = 0; round < options.repeat; ++round) {
        if (round > 0)
            std::this_thread::sleep_for(options.repeatGap);
        for (const std::string& source : sources) {
            int error = 0;
            const SendOutcome outcome = outlet.send(source.c_str(), packet, target, error);
            sends.push_back({source, outcome, error});
        }
    }
    return sends;
}

std::vector<SourceSend> failedSources(const std::vector<SourceSend>& sends)
{
    std::vector<SourceSend> failed;
    for (const SourceSend& one : sends) {
        const bool seen = std::any_of(failed.cbegin(), failed.cend(), [&](const SourceSend& f) {
            return f.localAddress == one.localAddress;
        });
        if (one.outcome != SendOutcome::Sent && !seen)
            failed.push_back(one);
    }
    return failed;
}
