#include "net/network_exchange.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

QString describeLimit(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0)
        return u"%1 s"_s.arg(limit.count() / 1000);
    return u"%1 ms"_s.arg(limit.count());
}

} // namespace

NetworkExchange::NetworkExchange(std::chrono::milliseconds timeLimit)
    : m_timeLimit(timeLimit)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which would cut off an answer still in time.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &NetworkExchange::onTimeLimit);
    m_timer.start(timeLimit);
}

Result<HttpAnswer> NetworkExchange::result() const
{
    Q_ASSERT(m_result);
    return *m_result;
}

void NetworkExchange::settle(Result<HttpAnswer> result)
{
    if (isSettled())
        return;
    m_timer.stop();
    m_result = std::move(result);
    Q_EMIT settled();
}

void NetworkExchange::onTimeLimit()
{
    abandon();
    settle(RequestFailure::timeOut(u"timed out after "_s + describeLimit(m_timeLimit)));
}

} // namespace quelmora
