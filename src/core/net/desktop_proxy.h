#pragma once

#include "net/transfer_request.h"

#include <QUrl>

#include <optional>

namespace quelmora {

// The proxy the desktop's settings name for the URL, as libcurl takes it; none when they name
// none, which leaves libcurl to the environment's (https_proxy, no_proxy). Asks the desktop
// each time, so that a change of its settings counts from the next request.
[[nodiscard]] std::optional<ProxyChoice> desktopProxyFor(const QUrl &url);

} // namespace quelmora
