#pragma once

#include <QDateTime>
#include <QList>

#include <chrono>
#include <optional>

namespace quelmora {

// When a ticket that failed after its download is tried again: after growing pauses, the last
// one repeating, until a set time has passed since the ticket was first taken on. A pure
// function of its inputs, so that the schedule is the same whether a retry follows a failure
// now or a restart hours later.
class RetryPolicy
{
public:
    RetryPolicy(QList<std::chrono::milliseconds> delays, std::chrono::milliseconds giveUpAfter);

    // The pause before the next try after `retries` earlier retries, or nothing when the ticket
    // first taken on at firstTaken is given up at now.
    [[nodiscard]] std::optional<std::chrono::milliseconds>
    nextDelay(int retries, const QDateTime &firstTaken, const QDateTime &now) const;
    // Whether a ticket first taken on at firstTaken is past the time it may be tried in.
    [[nodiscard]] bool isOverdue(const QDateTime &firstTaken, const QDateTime &now) const;

private:
    QList<std::chrono::milliseconds> m_delays;
    std::chrono::milliseconds m_giveUpAfter;
};

} // namespace quelmora
