#pragma once

#include "net/endpoint_settings.h"
#include "test_https_server.h"

// The program's endpoint settings aimed at a test server: API base, admin base and update
// manifest on its origin, and the test CA as the extra trusted authority.
[[nodiscard]] quelmora::EndpointSettings backendEndpointsAt(const TestHttpsServer &server);
