#pragma once

#include "core/list/computerentry.h"
#include "core/list/macaddress.h"
#include "core/net/hostnames.h"
#include "core/net/sweep.h"

#include <chrono>
#include <functional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <stop_token>

/// One device found on a local network.
struct ScannedDevice
{
    QByteArray address; ///< dotted IPv4
    MacAddress mac{};
    /// What the system resolver calls it; empty when it gives no name in time.
    QString hostName;
    /// The first listed computer with this MAC; empty when none has it.
    QString listedName;

    bool isListed() const { return !listedName.isEmpty(); }
};

struct ScanOptions
{
    SweepOptions sweep;
    /// Larger subnets are not swept; their devices already known to the kernel are still listed.
    quint64 maxSubnetAddresses = 1024;
    /// How long the answers to the last probes may take.
    std::chrono::milliseconds settle{700};
    /// How long the host names may take, all together.
    std::chrono::milliseconds nameBound{1500};
    /// Empty: the system resolver. A lookup that returns an empty text gives no name.
    ReverseLookup lookup;
};

struct ScanResult
{
    /// False when no local IPv4 network is up: nothing was sent.
    bool networkUp = false;
    bool cancelled = false;
    /// By address.
    QList<ScannedDevice> devices;
    int probesSent = 0;
};

/// Called as the scan goes on: done of total steps (the probes, then the wait for answers).
using ScanProgress = std::function<void(int done, int total)>;

/// Sweeps the local subnets, then lists what the kernel's neighbour table holds on them, with the
/// host names and whether each device's MAC is listed. Blocks for a few seconds; may run on any
/// thread, and ends soon after stop is requested.
ScanResult scanNetwork(const ComputerList& listed, const ScanOptions& options = {},
                       const ScanProgress& progress = {}, std::stop_token stop = {});
