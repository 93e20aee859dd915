#include "silent_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in6 loopback(quint16 port)
{
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    return address;
}

// Whether a connection attempt of this socket completes within the wait.
bool connectsWithin(int socket, quint16 port, int waitMs)
{
    const sockaddr_in6 address = loopback(port);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return true;
    pollfd polled{socket, POLLOUT, 0};
    if (::poll(&polled, 1, waitMs) != 1)
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

SilentListener::~SilentListener()
{
    for (int socket : m_queued)
        ::close(socket);
    if (m_listener >= 0)
        ::close(m_listener);
}

bool SilentListener::listen(quint16 port)
{
    m_listener = ::socket(AF_INET6, SOCK_STREAM, 0);
    const sockaddr_in6 address = loopback(port);
    const int reuse = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 0) != 0) {
        return false;
    }
    return fillQueue(port);
}

bool SilentListener::fillQueue(quint16 port)
{
    // A queue of the least length holds a connection or two; a few more attempts make sure.
    constexpr int mostAttempts = 8;
    constexpr int waitMs = 300;
    for (int attempt = 0; attempt < mostAttempts; ++attempt) {
        const int socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (socket < 0)
            return false;
        if (!connectsWithin(socket, port, waitMs)) {
            // Unanswered: the queue is full.
            ::close(socket);
            return attempt > 0;
        }
        m_queued.push_back(socket);
    }
    return false;
}
