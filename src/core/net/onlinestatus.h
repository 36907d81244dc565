#pragma once

#include "core/list/computerentry.h"
#include "core/net/sweep.h"

class StatusMemory;

#include <chrono>
#include <QList>
#include <QString>
#include <stop_token>

enum class OnlineStatus
{
    Online,  ///< its MAC answered on a local network
    Offline, ///< it did not answer within the probe
    Unknown, ///< behind a power-on box (it has an SN), no readable MAC, or no local network up
};

/// "在线", "离线" or "未知".
QString onlineStatusText(OnlineStatus status);

struct StatusOptions
{
    SweepOptions sweep;
    quint64 maxSubnetAddresses = 1024;
    /// How long the answers to a sweep's last probes may take.
    std::chrono::milliseconds settle{700};
    /// How long a known but unconfirmed address may take to be confirmed: the kernel waits about
    /// five seconds before it checks an entry again, then asks once a second.
    std::chrono::milliseconds recheck{7000};
    /// How often the neighbour table is read meanwhile.
    std::chrono::milliseconds pollGap{100};
    /// Null: every check sweeps when it needs to. Otherwise the checks of one caller share it:
    /// a computer the table has forgotten is probed at the address it last had, and the subnets
    /// are swept only as often as the memory allows; a computer it knows no address of is then
    /// offline until the next sweep.
    StatusMemory* memory = nullptr;
};

struct StatusReport
{
    /// One per entry, in the entries' order.
    QList<OnlineStatus> statuses;
    /// At most one, however many entries.
    int sweeps = 0;
    /// Sweep and single probes together.
    int probesSent = 0;
};

/// The status of each entry. A computer the neighbour table confirms lately is online at once;
/// one it knows (or the memory remembers) is probed once at its address; for all the others
/// together the local subnets are swept once, up to the moment when every one has answered. Blocks
/// for up to the recheck time; may run on any thread, and ends soon after stop is requested (the
/// entries not settled yet are then unknown).
StatusReport checkOnlineStatus(const ComputerList& entries, const StatusOptions& options = {},
                               std::stop_token stop = {});
