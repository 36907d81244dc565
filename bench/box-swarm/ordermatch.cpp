// order-match: holds the answers the relays gave (order-driver's log) against what the boxes did
// (box-swarm's order logs) and says whether the road told the truth: each SUCCESS matches
// exactly one counted packet, no order is counted twice, no packet is counted for an order
// nobody placed. An ERROR whose packet was counted is allowed (the box acted in time, but its
// answer was lost with its connection), and shown apart. Orders are told apart by their MACs.
//   order-match DRIVER_LOG SWARM_LOG... [--window FROM_MS TO_MS]
// Exits 1 when a rule is broken. With --window, also counts the answers of the orders placed in
// that time (milliseconds since 1970), such as the gap of a fail-over.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct Counted
{
    int packets = 0;
    int late = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> swarmLogs;
    long long windowFrom = -1;
    long long windowTo = -1;
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--window" && i + 2 < argc) {
            windowFrom = std::atoll(argv[i + 1]);
            windowTo = std::atoll(argv[i + 2]);
            i += 2;
        } else {
            swarmLogs.emplace_back(argv[i]);
        }
    }
    if (argc < 3 || swarmLogs.empty()) {
        std::fprintf(stderr, "usage: %s DRIVER_LOG SWARM_LOG... [--window FROM_MS TO_MS]\n",
                     argv[0]);
        return 2;
    }
    // The run's tag is the MAC's second byte: packets of other runs in the same logs are not its.
    std::string runPrefix;
    {
        std::ifstream driver(argv[1]);
        long long startedMs = 0;
        std::string mac;
        if (driver >> startedMs >> mac)
            runPrefix = mac.substr(0, 6);
    }
    std::unordered_map<std::string, Counted> byMac;
    std::unordered_set<std::string> ids;
    long long idsTwice = 0;
    for (const std::string& path : swarmLogs) {
        std::ifstream file(path);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string kind, id, sn, mac;
            fields >> kind >> id >> sn >> mac;
            if (mac.compare(0, runPrefix.size(), runPrefix) != 0)
                continue;
            if (kind == "packet") {
                ++byMac[mac].packets;
                if (!ids.insert(id).second)
                    ++idsTwice;
            } else if (kind == "late") {
                ++byMac[mac].late;
            }
        }
    }
    std::ifstream driver(argv[1]);
    if (!driver) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    long long orders = 0, successMatched = 0, successNoPacket = 0, successMany = 0;
    long long errorNoPacket = 0, errorPacket = 0, errorLate = 0, otherAnswers = 0;
    std::map<std::string, long long> inWindow;
    std::unordered_set<std::string> ordered;
    std::string line;
    while (std::getline(driver, line)) {
        std::istringstream fields(line);
        long long startedMs = 0;
        std::string mac, sn, relay, answer;
        if (!(fields >> startedMs >> mac >> sn >> relay >> answer))
            continue;
        ++orders;
        ordered.insert(mac);
        const Counted counted = byMac.count(mac) ? byMac[mac] : Counted{};
        if (answer == "SUCCESS") {
            if (counted.packets == 1)
                ++successMatched;
            else if (counted.packets == 0)
                ++successNoPacket;
            else
                ++successMany;
        } else if (answer == "ERROR") {
            if (counted.packets > 0)
                ++errorPacket;
            else
                ++errorNoPacket;
            if (counted.late > 0)
                ++errorLate;
        } else {
            ++otherAnswers;
        }
        if (counted.packets > 1 && answer != "SUCCESS")
            ++successMany;
        if (windowFrom >= 0 && startedMs >= windowFrom && startedMs < windowTo)
            ++inWindow[answer];
    }
    long long packetsForNoOrder = 0;
    for (const auto& [mac, counted] : byMac) {
        if (counted.packets > 0 && !ordered.count(mac))
            packetsForNoOrder += counted.packets;
    }
    std::printf("orders %lld: SUCCESS matched to one packet %lld, SUCCESS without a packet %lld, "
                "counted more than once %lld; ERROR without a packet %lld (of them passed over "
                "late by the box %lld), ERROR with its packet counted in time %lld; other %lld\n",
                orders, successMatched, successNoPacket, successMany, errorNoPacket, errorLate,
                errorPacket, otherAnswers);
    std::printf("packets counted for no order %lld; order ids counted twice %lld\n",
                packetsForNoOrder, idsTwice);
    if (windowFrom >= 0) {
        std::printf("orders placed in the window:");
        for (const auto& [answer, count] : inWindow)
            std::printf(" %s %lld", answer.c_str(), count);
        std::printf("\n");
    }
    const bool truthful =
        successNoPacket == 0 && successMany == 0 && packetsForNoOrder == 0 && idsTwice == 0;
    std::printf("%s\n", truthful ? "no false outcome" : "FALSE OUTCOME");
    return truthful ? 0 : 1;
}
