/*
 * Keeps running counts of order outcomes in memory and, once open() has been given a path, also
 * writes each outcome as a text line.
 */
#include "orderledger.h"

OrderLedger::~OrderLedger()
{
    if (m_file)
        std::fclose(m_file);
}

bool OrderLedger::open(const std::string& path)
{
    // An empty path counts as success: m_file stays null, so the methods below count but write
    // nothing.
    if (path.empty())
        return true;
    m_file = std::fopen(path.c_str(), "we");
    return m_file != nullptr;
}

void OrderLedger::packetCounted(const std::string& id, const std::string& sn,
                                const std::string& mac)
{
    ++m_packets;
    if (!m_counted.insert(id).second)
        ++m_countedTwice;
    if (m_file)
        std::fprintf(m_file, "packet %s %s %s\n", id.c_str(), sn.c_str(), mac.c_str());
}

void OrderLedger::passedOverLate(const std::string& id, const std::string& sn,
                                 const std::string& mac, long long lateMs)
{
    ++m_late;
    if (m_file)
        std::fprintf(m_file, "late %s %s %s %lld\n", id.c_str(), sn.c_str(), mac.c_str(), lateMs);
}

void OrderLedger::flush()
{
    if (m_file)
        std::fflush(m_file);
}
