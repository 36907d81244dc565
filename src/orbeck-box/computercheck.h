#pragma once

#include "core/list/macaddress.h"
#include "core/net/statusmemory.h"
#include "service/statusmessages.h"

#include <chrono>
#include <map>
#include <memory>
#include <QList>

class ArpProbe;

/// How the box tells whether computers on its LAN are up: the neighbour table and probes of
/// `orbeck-cli status`, and where it can, its own ARP request to the computer's last address. The
/// kernel alone would call a computer that just went away "reachable" for up to a minute; the
/// ARP request settles it in well under a second. Without CAP_NET_RAW the check falls back to the
/// kernel's view. Blocks while it probes; for one thread at a time.
class ComputerCheck final
{
public:
    /// A neighbour the kernel confirmed this recently is taken as up without asking it again.
    static constexpr std::chrono::seconds kTrustedConfirmation{3};
    static constexpr int kArpTries = 3;
    static constexpr std::chrono::milliseconds kArpGap{250};
    /// A computer never seen is looked for by a sweep of the subnets at most this often: often
    /// enough that one woken for the first time is found within a wait after its press, and
    /// seldom enough to stay unnoticed on a LAN.
    static constexpr std::chrono::seconds kSweepGap{30};

    ComputerCheck();
    ~ComputerCheck();
    Q_DISABLE_COPY_MOVE(ComputerCheck)

    /// The status of each MAC: Unknown for all when the box has no LAN up.
    std::map<MacAddress, BoxStatus> check(const QList<MacAddress>& macs);
    /// Whether own ARP requests are possible; when not, why, in the reason given.
    bool canAskByArp(QString* reason = nullptr) const;

private:
    StatusMemory m_memory;
    std::unique_ptr<ArpProbe> m_arp;
    QString m_arpError;
};
