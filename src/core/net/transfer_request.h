#pragma once

#include "net/tls_trust.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

namespace quelmora {

// The proxy a request goes through, as the desktop names it. None named leaves libcurl to the
// environment's (https_proxy, no_proxy).
struct ProxyChoice
{
    QByteArray url; // "http://host:port" or "socks5h://host:port"
    QByteArray user;
    QByteArray password;
};

// All a transfer needs to know, taken on the client's thread when the request goes out.
struct TransferRequest
{
    QByteArray method = "GET"; // or "POST"
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body; // what a POST sends
    qint64 bodyLimit = 0;
    std::optional<ProxyChoice> proxy;
    // The CAs trusted when the request went out, and the TLS sessions proven under them.
    std::shared_ptr<const TlsTrust> trust;
};

} // namespace quelmora
