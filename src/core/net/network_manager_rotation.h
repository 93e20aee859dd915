#pragma once

#include <QObject>

class QNetworkAccessManager;

namespace quelmora {

// Hands out the network access manager for each request, and replaces it by a fresh one after a
// fixed number of requests. A replaced manager is deleted as soon as the last of its replies is
// gone, so that requests in flight complete as usual.
//
// Why: the network stack keeps one TLS context per host for as long as its manager keeps the
// host's connection cached, and that context stores every session ticket the server sends, never
// to use it (each request opens its own connection) and only drops a ticket when its lifetime
// ends. With a new connection per request that is several kilobytes per request for hours. A
// fresh manager starts with a fresh context and the old context goes with the old manager.
class NetworkManagerRotation : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultRequestsPerManager = 64;

    explicit NetworkManagerRotation(int requestsPerManager = defaultRequestsPerManager,
                                    QObject *parent = nullptr);

    // The manager to start one request on; counts that request.
    [[nodiscard]] QNetworkAccessManager *managerForRequest();

private:
    void retire(QNetworkAccessManager *manager);

    const int m_requestsPerManager;
    QNetworkAccessManager *m_current = nullptr;
    int m_requestsOnCurrent = 0;
};

} // namespace quelmora
