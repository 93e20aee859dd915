#include "net/http_client.h"

#include "net/desktop_proxy.h"
#include "net/media_type.h"
#include "net/queued_request.h"
#include "net/request_queue.h"
#include "net/tls_trust.h"
#include "net/transfer_exchange.h"
#include "net/transfer_request.h"
#include "net/transfer_thread.h"

#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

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
    , m_transfers(new TransferThread(this))
    , m_queue(std::make_unique<RequestQueue>())
    , m_trust(std::make_shared<const TlsTrust>())
    , m_proxy(std::make_unique<DesktopProxy>())
{}

HttpClient::~HttpClient()
{
    m_queue.reset();
}

void HttpClient::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    // A session proven under other trust is not offered again: the new trust starts with none.
    m_trust = std::make_shared<const TlsTrust>(certificates);
}

QString HttpClient::hostOf(const QUrl &url)
{
    const int defaultPort = url.scheme() == u"https"_s ? 443 : 80;
    return url.scheme() + u"://"_s + url.host() + u':' + QString::number(url.port(defaultPort));
}

QCoro::Task<Result<HttpAnswer>> HttpClient::get(const QUrl &url, qint64 bodyLimit,
                                                const Headers &headers, RequestPriority priority)
{
    const QByteArray sameAs =
        priority == RequestPriority::Poll ? identityOf("GET", url, headers) : QByteArray();
    TransferRequest request;
    request.url = url;
    request.headers = headers;
    request.bodyLimit = bodyLimit;
    return enqueue(url, priority, sameAs, std::move(request));
}

QCoro::Task<Result<HttpAnswer>> HttpClient::post(const QUrl &url, qint64 bodyLimit,
                                                 const Headers &headers, const QByteArray &body)
{
    TransferRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = headers;
    request.body = body;
    request.bodyLimit = bodyLimit;
    return enqueue(url, RequestPriority::Interactive, QByteArray(), std::move(request));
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
                                                    QByteArray sameAs, TransferRequest request)
{
    // Run by the queue, which goes before the client. The trusted CAs and the proxy are those of
    // the moment the request goes out.
    auto start = [this, request = std::move(request),
                  timeLimit = m_timeLimit]() mutable -> NetworkExchange * {
        request.trust = m_trust;
        request.proxy = m_proxy->choiceFor(request.url);
        return new TransferExchange(*m_transfers, std::move(request), timeLimit);
    };
    // Not owned by the client: the request must outlive it when the client goes first, so
    // that its waiters still get their failure.
    std::shared_ptr<QueuedRequest> queuedRequest(
        new QueuedRequest(priority, hostOf(url), std::move(sameAs), std::move(start)),
        DeleteLater());
    std::shared_ptr<QueuedRequest> queued = m_queue->enqueue(std::move(queuedRequest));
    const quint64 waiter = queued->addWaiter();
    return awaitRequest(std::move(queued), waiter);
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
