#include "net/http_client.h"

#include "net/connection_thread.h"
#include "net/http_exchange.h"
#include "net/media_type.h"
#include "net/network_manager_rotation.h"
#include "net/queued_request.h"
#include "net/request_queue.h"
#include "net/socket_exchange.h"
#include "net/tls_sessions.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

QSslConfiguration verifyingConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Keeps each connection's TLS session (a TLS 1.3 ticket included) in its configuration, so
    // that the next connection to the host can offer it.
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    return configuration;
}

// What makes two requests the same request.
QByteArray identityOf(QByteArrayView method, const QUrl &url, const HttpClient::Headers &headers)
{
    QByteArray identity = method.toByteArray() + ' ' + url.toEncoded();
    for (const auto &[name, value] : headers)
        identity += '\n' + name.toLower() + ": " + value;
    return identity;
}

} // namespace

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , m_managers(
          new NetworkManagerRotation(NetworkManagerRotation::defaultRequestsPerManager, this))
    , m_connections(new ConnectionThread(this))
    , m_queue(std::make_unique<RequestQueue>())
    , m_sslConfiguration(verifyingConfiguration())
{}

HttpClient::~HttpClient()
{
    m_queue.reset();
}

void HttpClient::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    QSslConfiguration configuration = verifyingConfiguration();
    if (!certificates.isEmpty()) {
        // Setting an explicit list replaces the system store, so the system CAs go in too.
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    }
    m_sslConfiguration = configuration;
    // A session proven under other trust is not offered again, nor kept from a request that
    // is still under it.
    m_connections->startTrustGeneration(++m_trustGeneration);
}

QString HttpClient::hostOf(const QUrl &url)
{
    return TlsSessions::hostOf(url);
}

QCoro::Task<Result<HttpAnswer>> HttpClient::get(const QUrl &url, qint64 bodyLimit,
                                                const Headers &headers, RequestPriority priority)
{
    const QByteArray sameAs =
        priority == RequestPriority::Poll ? identityOf("GET", url, headers) : QByteArray();
    // Run by the queue, which goes before the client.
    // The trusted CAs are those of the moment the request goes out.
    Start start = [this, url, headers, bodyLimit, timeLimit = m_timeLimit]() -> NetworkExchange * {
        TransferRequest request{url, headers, bodyLimit, m_sslConfiguration, m_trustGeneration};
        return new SocketExchange(*m_connections, std::move(request), timeLimit);
    };
    return enqueue(url, priority, sameAs, std::move(start));
}

QCoro::Task<Result<HttpAnswer>> HttpClient::post(const QUrl &url, qint64 bodyLimit,
                                                 const Headers &headers, const QByteArray &body)
{
    Start start = [this, url, headers, body, bodyLimit,
                   timeLimit = m_timeLimit]() -> NetworkExchange * {
        QNetworkReply *reply =
            m_managers->managerForRequest()->post(buildRequest(url, headers), body);
        return new HttpExchange(reply, timeLimit, bodyLimit);
    };
    return enqueue(url, RequestPriority::Interactive, QByteArray(), std::move(start));
}

QCoro::Task<Result<HttpAnswer>> HttpClient::postText(const QUrl &url, qint64 bodyLimit,
                                                     Headers headers, const QString &text)
{
    for (auto &[name, value] : headers) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) != 0)
            continue;
        const auto mediaType = MediaType::parse(value);
        if (mediaType && !mediaType->parameter("charset"))
            value += "; charset=utf-8";
    }
    return post(url, bodyLimit, headers, text.toUtf8());
}

QCoro::Task<Result<HttpAnswer>> HttpClient::enqueue(const QUrl &url, RequestPriority priority,
                                                    QByteArray sameAs, Start start)
{
    // Not owned by the client: the request must outlive it when the client goes first, so
    // that its waiters still get their failure.
    std::shared_ptr<QueuedRequest> request(
        new QueuedRequest(priority, hostOf(url), std::move(sameAs), std::move(start)),
        DeleteLater());
    std::shared_ptr<QueuedRequest> queued = m_queue->enqueue(std::move(request));
    const quint64 waiter = queued->addWaiter();
    return awaitRequest(std::move(queued), waiter);
}

QNetworkRequest HttpClient::buildRequest(const QUrl &url, const Headers &headers) const
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // One connection per request: ask the peer to close it, and keep HTTP/2 (which would
    // multiplex requests over one connection) out of the negotiation.
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    request.setSslConfiguration(m_sslConfiguration);
    return request;
}

QCoro::Task<Result<HttpAnswer>> HttpClient::awaitRequest(std::shared_ptr<QueuedRequest> request,
                                                         quint64 waiter)
{
    // Woken once, by the one signal that fires once: a waiter resumed by a signal that fires
    // again before its queued wake-up is delivered would be woken a second time after it ended.
    if (!request->isSettled())
        co_await qCoro(request.get(), &QueuedRequest::settled);
    if (request->priority() == RequestPriority::Poll && !request->isNewestWaiter(waiter))
        co_return RequestFailure::replaced();
    co_return request->result();
}

} // namespace quelmora
