#pragma once

#include "net/backend_api.h"
#include "net/endpoint_settings.h"
#include "net/http_client.h"

#include "test_https_server.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

// A trusted HTTPS test server on 127.0.0.1 and the program's backend connection aimed at it:
// the HTTP client trusting the test CA and the backend API over that client. The members are
// public so that a test can route the server, bound the client or end either early.
class BackendFixture
{
public:
    BackendFixture();
    ~BackendFixture();
    BackendFixture(const BackendFixture &) = delete;
    BackendFixture &operator=(const BackendFixture &) = delete;

    // False (with the reason in error()) when the certificates or the server are unusable.
    [[nodiscard]] bool isReady() const { return m_error.isEmpty(); }
    [[nodiscard]] const QString &error() const { return m_error; }

    // The endpoint settings aimed at the server (see backendEndpointsAt), as the backend API has
    // them.
    [[nodiscard]] quelmora::EndpointSettings endpoints() const;
    // The same with the API base on a port of 127.0.0.1 where nothing listens: every sign-in,
    // displays and printings request is refused.
    [[nodiscard]] quelmora::EndpointSettings unreachableEndpoints() const;

    // How many requests the server has received for one path (see BackendPaths).
    [[nodiscard]] int requestCount(QByteArrayView path) const;

    // Ends the backend API, then the client, then the server; idempotent. Requests still in
    // flight end with it.
    void shutDown();

    std::unique_ptr<TestHttpsServer> server;
    std::unique_ptr<quelmora::HttpClient> httpClient;
    std::unique_ptr<quelmora::BackendApi> backend;

private:
    QString m_error;
};
