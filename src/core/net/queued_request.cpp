#include "net/queued_request.h"

#include "net/http_exchange.h"

#include <QNetworkReply>

namespace quelmora {

QueuedRequest::QueuedRequest(RequestPriority priority, QString host, QByteArray sameAs, Start start,
                             std::chrono::milliseconds timeLimit, qint64 bodyLimit)
    : m_priority(priority)
    , m_host(std::move(host))
    , m_sameAs(std::move(sameAs))
    , m_start(std::move(start))
    , m_timeLimit(timeLimit)
    , m_bodyLimit(bodyLimit)
{}

Result<HttpAnswer> QueuedRequest::result() const
{
    Q_ASSERT(m_result);
    return *m_result;
}

quint64 QueuedRequest::addWaiter()
{
    return ++m_newestWaiter;
}

void QueuedRequest::dispatch()
{
    if (m_dispatched || isSettled())
        return;
    m_dispatched = true;
    QNetworkReply *reply = std::exchange(m_start, nullptr)();
    Q_EMIT replyStarted(reply);
    // A child: it goes with the request, which its last waiter releases after the outcome.
    auto *exchange = new HttpExchange(reply, m_timeLimit, m_bodyLimit);
    exchange->setParent(this);
    if (exchange->isSettled()) {
        settle(exchange->result());
        return;
    }
    connect(exchange, &HttpExchange::settled, this,
            [this, exchange] { settle(exchange->result()); });
}

void QueuedRequest::cancel(const RequestFailure &failure)
{
    if (m_dispatched)
        return;
    m_start = nullptr;
    settle(failure);
}

void QueuedRequest::settle(Result<HttpAnswer> result)
{
    if (isSettled())
        return;
    m_result = std::move(result);
    Q_EMIT settled();
}

} // namespace quelmora
