#include "base/localroad.h"

#include "base/magicpacket.h"
#include "base/packetoutlet.h"

#include <algorithm>
#include <thread>

std::vector<SourceSend> sendFromEverySource(PacketOutlet& outlet, const MacAddress& address,
                                            const LocalWakeOptions& options)
{
    const MagicPacket packet = buildMagicPacket(address);
    const std::vector<std::string> sources =
        options.sources.empty() ? outlet.localAddresses() : options.sources;
    const MagicPacketTarget target{options.port, options.destination.c_str()};
    std::vector<SourceSend> sends;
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
