#include "base/packetbroadcast.h"

#include "base/socketholder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool makeAddress(const char* pszDotted, std::uint16_t nPort, sockaddr_in& address)
{
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(nPort);
    return pszDotted && ::inet_pton(AF_INET, pszDotted, &address.sin_addr) == 1;
}

} // namespace

SendOutcome SendMagicPacketFrom(const char* pszLocalAddress, const MagicPacket& packet,
                                const MagicPacketTarget& target, const SendDiagnostics& diagnostics,
                                int* pError)
{
    int nUnused = 0;
    int& nLastError = pError ? *pError : nUnused;
    nLastError = 0;
    sockaddr_in local;
    sockaddr_in destination;
    if (!makeAddress(pszLocalAddress, 0, local) ||
        !makeAddress(target.pszAddress, target.nPort, destination))
        return SendOutcome::NotSent;

    // The socket is closed before returning, which may change errno: it is kept at once.
    const auto notSent = [&nLastError] {
        nLastError = errno;
        return SendOutcome::NotSent;
    };
    const SocketHolder sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0)
        return notSent();
    const int bOptVal = 1;
    if (::setsockopt(sock.get(), SOL_SOCKET, SO_BROADCAST, &bOptVal, sizeof bOptVal) != 0)
        return notSent();
    if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return notSent();

    if (::sendto(sock.get(), packet.data(), packet.size(), 0,
                 reinterpret_cast<const sockaddr*>(&destination), sizeof destination) < 0) {
        const int nError = errno;
        nLastError = nError;
        if (diagnostics.err) {
            std::fprintf(diagnostics.err, "Magic packet send error: %d", nError);
            std::fflush(diagnostics.err);
        }
        return SendOutcome::SendFailed;
    }
    if (diagnostics.out) {
        std::fputs("Magic packet send!", diagnostics.out);
        std::fflush(diagnostics.out);
    }
    return SendOutcome::Sent;
}
