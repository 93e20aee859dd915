#pragma once

#include "net/http_answer.h"
#include "net/result.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

namespace quelmora {

// One request on the network, from the moment it is handed over until its outcome, under a
// total time limit that starts then. It settles exactly once: with an answer, a failure, or a
// time-out, at which the exchange gives up its connection.
class NetworkExchange : public QObject
{
    Q_OBJECT

public:
    [[nodiscard]] bool isSettled() const { return m_result.has_value(); }
    // Only valid once settled.
    [[nodiscard]] Result<HttpAnswer> result() const;

Q_SIGNALS:
    void settled();

protected:
    explicit NetworkExchange(std::chrono::milliseconds timeLimit);

    void settle(Result<HttpAnswer> result);
    // Called at the time limit, before the exchange settles as timed out: the exchange stops
    // whatever it still has on the network.
    virtual void abandon() = 0;

private:
    void onTimeLimit();

    QTimer m_timer;
    std::chrono::milliseconds m_timeLimit;
    std::optional<Result<HttpAnswer>> m_result;
};

} // namespace quelmora
