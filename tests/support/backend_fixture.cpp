#include "backend_fixture.h"

#include "backend_endpoints.h"
#include "test_certificates.h"

#include <QTcpServer>

using namespace Qt::StringLiterals;
using namespace quelmora;

BackendFixture::BackendFixture()
    : httpClient(std::make_unique<HttpClient>())
{
    const TestCertificates &certificates = TestCertificates::instance();
    if (!certificates.isValid()) {
        m_error = certificates.error();
        return;
    }
    server = std::make_unique<TestHttpsServer>(certificates.trustedServer());
    if (!server->listen()) {
        m_error = u"the test server does not listen"_s;
        return;
    }
    const EndpointSettings settings = backendEndpointsAt(*server);
    httpClient->setExtraCaCertificates(settings.extraCaCertificates);
    backend = std::make_unique<BackendApi>(*httpClient, settings);
}

BackendFixture::~BackendFixture()
{
    shutDown();
}

void BackendFixture::shutDown()
{
    backend.reset();
    httpClient.reset();
    server.reset();
}

EndpointSettings BackendFixture::endpoints() const
{
    return backendEndpointsAt(*server);
}

EndpointSettings BackendFixture::unreachableEndpoints() const
{
    // A port that was free a moment ago: connecting to it is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost))
            closedPort = probe.serverPort();
    }
    EndpointSettings unreachable = endpoints();
    QUrl apiBase(unreachable.apiBase);
    apiBase.setPort(closedPort);
    unreachable.apiBase = apiBase.toString();
    return unreachable;
}

int BackendFixture::requestCount(QByteArrayView path) const
{
    int count = 0;
    for (const RecordedRequest &request : server->requests())
        count += request.path() == path ? 1 : 0;
    return count;
}
