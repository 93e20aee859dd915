#pragma once

#include "net/transfer_request.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace quelmora {

// The proxy the desktop's settings name for a URL, as libcurl takes it; none when they name
// none, which leaves libcurl to the environment's (https_proxy, no_proxy).
//
// Asking the desktop costs about 0.1 ms on the asking thread (a round trip to the proxy
// library's own thread, which reads its settings and the system's service names each time), a
// tenth of a ticket's download on a local network. The answer for a host is therefore kept for a
// few seconds: a change of the desktop's settings counts from the first request after that.
class DesktopProxy
{
public:
    static constexpr std::chrono::milliseconds keptFor{10000};

    [[nodiscard]] std::optional<ProxyChoice> choiceFor(const QUrl &url);

    // What the desktop names for the URL now, without keeping it.
    [[nodiscard]] static std::optional<ProxyChoice> askFor(const QUrl &url);

private:
    struct Kept
    {
        std::optional<ProxyChoice> choice;
        QElapsedTimer age;
    };

    // By scheme, host and port.
    QHash<QString, Kept> m_kept;
};

} // namespace quelmora
