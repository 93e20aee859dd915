#include "backend_endpoints.h"

#include "net/backend_api.h"
#include "test_certificates.h"

using namespace Qt::StringLiterals;
using quelmora::BackendApi;
using quelmora::EndpointSettings;

namespace {

EndpointSettings endpointsAt(const QString &origin)
{
    EndpointSettings settings;
    settings.apiBase = origin + u"/api/v1"_s;
    settings.adminBase = origin + u"/admin"_s;
    settings.updateManifestUrl = origin + u"/assets/apps/latest.json"_s;
    return settings;
}

// The paths do not depend on the server's port.
const EndpointSettings &anyServer()
{
    static const EndpointSettings settings = endpointsAt(u"https://127.0.0.1"_s);
    return settings;
}

QByteArray pathOf(const QUrl &url)
{
    return url.path(QUrl::FullyEncoded).toUtf8();
}

} // namespace

EndpointSettings backendEndpointsAt(const TestHttpsServer &server)
{
    return backendEndpointsAt(server.origin());
}

EndpointSettings backendEndpointsAt(const QString &origin)
{
    EndpointSettings settings = endpointsAt(origin);
    settings.extraCaCertificates = {TestCertificates::instance().ca()};
    return settings;
}

namespace BackendPaths {

QByteArray signIn()
{
    return pathOf(BackendApi::signInUrl(anyServer()));
}

QByteArray displays(qint64 shopId)
{
    return pathOf(BackendApi::displaysUrl(anyServer(), shopId));
}

QByteArray printings(qint64 displayId)
{
    return pathOf(BackendApi::printingsUrl(anyServer(), displayId));
}

QByteArray ticket(qint64 printingId)
{
    return pathOf(BackendApi::ticketUrl(anyServer(), printingId));
}

QByteArray manifest()
{
    return pathOf(BackendApi::manifestUrl(anyServer()));
}

} // namespace BackendPaths
