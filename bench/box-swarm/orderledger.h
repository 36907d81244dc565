#pragma once

#include <cstdio>
#include <string>
#include <unordered_set>

/// What the simulated boxes did with their orders, for a bench to match against the answers the
/// relays gave: one line per order, "packet ID SN MAC" for a magic packet counted (where a box
/// would have sent it) or "late ID SN MAC MS" for one passed over as past its deadline. An order
/// counted twice is a fault of the road, and is counted as such.
class OrderLedger final
{
public:
    OrderLedger() = default;
    ~OrderLedger();
    OrderLedger(const OrderLedger&) = delete;
    OrderLedger& operator=(const OrderLedger&) = delete;

    /// Without a path, only the counts are kept.
    bool open(const std::string& path);
    void packetCounted(const std::string& id, const std::string& sn, const std::string& mac);
    void passedOverLate(const std::string& id, const std::string& sn, const std::string& mac,
                        long long lateMs);
    void flush();

    long long packets() const { return m_packets; }
    long long late() const { return m_late; }
    long long countedTwice() const { return m_countedTwice; }

private:
    std::FILE* m_file = nullptr;
    std::unordered_set<std::string> m_counted;
    long long m_packets = 0;
    long long m_late = 0;
    long long m_countedTwice = 0;
};
