/*
 * Probes hosts with empty UDP datagrams and learns of refusals through socket errors. send() opens
 * and connects a socket on an address's first probe and reuses it afterwards; takeRefusals()
 * collects the errors pending on those sockets. They stay open until the destructor, so a probe
 * object holds one descriptor per distinct address.
 */
#include "core/net/directprobe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

DirectProbe::~DirectProbe()
{
    for (const int fd : std::as_const(m_sockets))
        ::close(fd);
}

bool DirectProbe::send(IPv4 address)
{
    int fd = m_sockets.value(address, -1);
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        const int on = 1;
        const int hops = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_DONTROUTE, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_IP, IP_TTL, &hops, sizeof hops);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        to.sin_addr.s_addr = htonl(address);
        // Connected, so that the host's refusal comes back to this socket as an error.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return false;
        }
        // Stored only once connected, so after a failure the next call for this address starts
        // with a new socket.
        m_sockets.insert(address, fd);
    }
    if (::send(fd, nullptr, 0, MSG_DONTWAIT) < 0 && errno != ECONNREFUSED)
        return false;
    ++m_sent;
    return true;
}

QList<IPv4> DirectProbe::takeRefusals()
{
    QList<IPv4> refused;
    for (auto it = m_sockets.cbegin(); it != m_sockets.cend(); ++it) {
        int error = 0;
        socklen_t length = sizeof error;
        // Reading SO_ERROR also clears it, so a refusal reported here is not reported again by the
        // next call.
        if (::getsockopt(it.value(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
            error == ECONNREFUSED)
            refused.append(it.key());
    }
    return refused;
}
