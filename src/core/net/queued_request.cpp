/*
 * Holds a request's start function until dispatch() calls it or cancel() drops it, and passes the
 * outcome on through settle(), which keeps only the first one.
 */
#include "net/queued_request.h"

#include "net/network_exchange.h"

namespace quelmora {

QueuedRequest::QueuedRequest(RequestPriority priority, QString host, QByteArray sameAs, Start start)
    : m_priority(priority)
    , m_host(std::move(host))
    , m_sameAs(std::move(sameAs))
    , m_start(std::move(start))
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
    // A child: it goes with the request, which its last waiter releases after the outcome.
    NetworkExchange *exchange = std::exchange(m_start, nullptr)();
    exchange->setParent(this);
    // An exchange that settled inside the start call has already emitted its signal, so connecting
    // now would miss it.
    if (exchange->isSettled()) {
        settle(exchange->result());
        return;
    }
    connect(exchange, &NetworkExchange::settled, this,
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
    // Stored before the signal, so that a receiver can call result() at once.
    m_result = std::move(result);
    Q_EMIT settled();
}

} // namespace quelmora
