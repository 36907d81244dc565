#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

/// This machine's IPv4 addresses on interfaces that are up and not loopback (as
/// upIPv4Addresses() lists them), kept up to date from the kernel's rtnetlink events rather than
/// asked for again at each use. Read once at open(); after that, an address added or removed, or
/// an interface brought up or down, is applied by readEvents(), which reads only what the kernel
/// has queued. For one thread.
class LocalAddressCache final
{
public:
    LocalAddressCache() = default;
    ~LocalAddressCache();
    LocalAddressCache(const LocalAddressCache&) = delete;
    LocalAddressCache& operator=(const LocalAddressCache&) = delete;

    /// Subscribes to the kernel's address and link events, then reads the current addresses.
    /// False, with the system's error number, when either fails.
    bool open(int& error);
    /// Readable when events wait: poll it, then call readEvents().
    int fd() const { return m_events; }
    /// Applies every event the kernel has queued, without waiting. When the kernel had to drop
    /// some (its queue was full), reads the whole list again.
    void readEvents();
    /// The addresses, dotted, in the order of their interfaces, each interface's in the order
    /// they came. Call readEvents() first for the latest.
    const std::vector<std::string>& addresses() const { return m_list; }
    /// Counts the changes to addresses(): what a user keeps for each address can be let go when
    /// it changes.
    unsigned long generation() const { return m_generation; }

private:
    /// One address of one interface: the kernel may give an interface the same address twice,
    /// with two prefix lengths.
    using AddressKey = std::tuple<int, std::string, int>;

    /// Reads the interfaces and their addresses afresh.
    bool readAll(int& error);
    /// Applies one rtnetlink message: a link or an address, new or gone.
    void apply(const void* message, unsigned length);
    void rebuildList();

    int m_events = -1;
    /// Interface index to its flags (IFF_UP, IFF_LOOPBACK, ...).
    std::map<int, unsigned> m_links;
    /// Each address and when it came, so that an interface keeps its addresses' order.
    std::map<AddressKey, unsigned long> m_addresses;
    unsigned long m_arrivals = 0;
    std::vector<std::string> m_list;
    unsigned long m_generation = 0;
};
