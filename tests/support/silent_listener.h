#pragma once

#include <QtGlobal>

#include <vector>

// A port on the IPv6 loopback address whose connection attempts go unanswered, as behind a
// broken IPv6 route: it listens but never accepts, and its queue of pending connections is
// filled at once, so that the kernel drops every further attempt instead of answering it.
class SilentListener
{
public:
    SilentListener() = default;
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    // Listens on [::1]:port and fills the queue; false when either fails.
    [[nodiscard]] bool listen(quint16 port);

private:
    [[nodiscard]] bool fillQueue(quint16 port);

    int m_listener = -1;
    std::vector<int> m_queued;
};
