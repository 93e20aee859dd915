#include "tickets/retry_policy.h"

#include <algorithm>

namespace quelmora {

RetryPolicy::RetryPolicy(QList<std::chrono::milliseconds> delays,
                         std::chrono::milliseconds giveUpAfter)
    : m_delays(std::move(delays))
    , m_giveUpAfter(giveUpAfter)
{}

bool RetryPolicy::isOverdue(const QDateTime &firstTaken, const QDateTime &now) const
{
    return firstTaken.msecsTo(now) >= qint64(m_giveUpAfter.count());
}

std::optional<std::chrono::milliseconds>
RetryPolicy::nextDelay(int retries, const QDateTime &firstTaken, const QDateTime &now) const
{
    if (isOverdue(firstTaken, now))
        return std::nullopt;
    if (m_delays.isEmpty())
        return std::chrono::milliseconds(0);
    const qsizetype step = std::clamp<qsizetype>(retries, 0, m_delays.size() - 1);
    return m_delays.at(step);
}

} // namespace quelmora
