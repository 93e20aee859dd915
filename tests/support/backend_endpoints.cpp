#include "backend_endpoints.h"

#include "test_certificates.h"

using namespace Qt::StringLiterals;

quelmora::EndpointSettings backendEndpointsAt(const TestHttpsServer &server)
{
    quelmora::EndpointSettings settings;
    settings.apiBase = server.origin() + u"/api/v1"_s;
    settings.adminBase = server.origin() + u"/admin"_s;
    settings.updateManifestUrl = server.origin() + u"/assets/apps/latest.json"_s;
    settings.extraCaCertificates = {TestCertificates::instance().ca()};
    return settings;
}
