#pragma once

#include <unistd.h>

/// Owns a socket (or any file descriptor) and closes it when it goes, on every way out.
class SocketHolder final
{
public:
    explicit SocketHolder(int fd = -1)
        : m_fd(fd)
    {}
    ~SocketHolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketHolder(const SocketHolder&) = delete;
    SocketHolder& operator=(const SocketHolder&) = delete;

    int get() const { return m_fd; }
    /// Hands the descriptor over; the holder no longer closes it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};
