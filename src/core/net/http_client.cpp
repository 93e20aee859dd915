#include "net/http_client.h"

#include "net/http_exchange.h"
#include "net/media_type.h"
#include "net/network_manager_rotation.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    // At most 6 connections per host and manager, the rest queue: a timed-out exchange is
    // aborted to free one.
    , m_managers(
          new NetworkManagerRotation(NetworkManagerRotation::defaultRequestsPerManager, this))
    , m_sslConfiguration(QSslConfiguration::defaultConfiguration())
{
    m_sslConfiguration.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

HttpClient::~HttpClient() = default;

void HttpClient::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!certificates.isEmpty()) {
        // Setting an explicit list replaces the system store, so the system CAs go in too.
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    }
    m_sslConfiguration = configuration;
}

QCoro::Task<Result<HttpAnswer>> HttpClient::get(const QUrl &url, qint64 bodyLimit,
                                                const Headers &headers)
{
    return awaitReply(m_managers->managerForRequest()->get(buildRequest(url, headers)), m_timeLimit,
                      bodyLimit);
}

QCoro::Task<Result<HttpAnswer>> HttpClient::post(const QUrl &url, qint64 bodyLimit,
                                                 const Headers &headers, const QByteArray &body)
{
    return awaitReply(m_managers->managerForRequest()->post(buildRequest(url, headers), body),
                      m_timeLimit, bodyLimit);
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

QCoro::Task<Result<HttpAnswer>>
HttpClient::awaitReply(QNetworkReply *reply, std::chrono::milliseconds timeLimit, qint64 bodyLimit)
{
    // Not owned by the client: the exchange must outlive it when the client goes first, so
    // that the caller still gets its failure.
    const std::unique_ptr<HttpExchange, DeleteLater> exchange(
        new HttpExchange(reply, timeLimit, bodyLimit));
    if (!exchange->isSettled())
        co_await qCoro(exchange.get(), &HttpExchange::settled);
    co_return exchange->result();
}

} // namespace quelmora
