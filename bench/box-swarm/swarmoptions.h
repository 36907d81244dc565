#pragma once

#include <string>
#include <vector>

/// One broker of the list the boxes move along, as the box's Hosts setting names them.
struct SwarmBroker
{
    std::string host;
    int port = 1883;
};

/// What one box-swarm process simulates, and where it writes what it saw.
struct SwarmOptions
{
    /// Boxes number first .. first + count - 1; box i starts at broker i mod the list's size,
    /// so that processes with consecutive ranges spread their boxes over the list alike. Every
    /// other round of the list walks it backwards, as if half the fleet had its Hosts in the
    /// other order: the boxes of a lost broker then split over the others instead of all moving
    /// to its neighbour.
    int first = 0;
    int count = 100;
    /// The SN of box i: the prefix, then i in decimal, zero-padded to the SN's six characters.
    std::string snPrefix = "S";
    /// Lines "SN password", one per box; a box absent from it is not started.
    std::string passwordFile;
    std::vector<SwarmBroker> brokers;
    /// Local addresses the connections are spread over, each box its own (i mod the list).
    std::vector<std::string> sources;
    /// New first connections a second, so that a start is no reconnect storm of its own.
    int startRate = 2000;
    /// One line a second: the time and what the swarm's connections did in it.
    std::string statsFile;
    /// One line per order: the packet counted, or the order passed over as late.
    std::string orderLog;
    int keepAliveSeconds = 30;
    /// The cap of the reconnect waits, as the box's.
    int reconnectCapSeconds = 30;
};

/// False, with error set, for anything it cannot read.
bool parseSwarmOptions(int argc, char* argv[], SwarmOptions& options, std::string& error);
std::string snOfBox(const SwarmOptions& options, int box);
