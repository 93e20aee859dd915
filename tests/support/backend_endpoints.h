#pragma once

#include "net/endpoint_settings.h"
#include "test_https_server.h"

#include <QByteArray>

// The program's endpoint settings aimed at a test server: API base, admin base and update
// manifest on its origin, and the test CA as the extra trusted authority.
[[nodiscard]] quelmora::EndpointSettings backendEndpointsAt(const TestHttpsServer &server);
// The same on another origin ("https://127.0.0.1:port") laid out alike, such as the demo
// backend's.
[[nodiscard]] quelmora::EndpointSettings backendEndpointsAt(const QString &origin);

// The path of each backend request as the test server receives it on those settings, built by
// BackendApi itself: what a test routes and counts, never written out by hand.
namespace BackendPaths {

[[nodiscard]] QByteArray signIn();
[[nodiscard]] QByteArray displays(qint64 shopId);
[[nodiscard]] QByteArray printings(qint64 displayId);
[[nodiscard]] QByteArray ticket(qint64 printingId);
[[nodiscard]] QByteArray manifest();

} // namespace BackendPaths
