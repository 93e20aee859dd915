#pragma once

#include "net/http_answer.h"
#include "net/request_priority.h"
#include "net/result.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quelmora {

class NetworkExchange;

// One request from the moment it is asked for until its outcome: first it waits in the queue
// of its host, then its exchange runs on the network under the time limit, which starts only
// when the request is handed to the network. It settles exactly once, also when it is
// cancelled before it got that far.
class QueuedRequest : public QObject
{
    Q_OBJECT

public:
    // Puts the request on the network when its turn comes, with the time limit starting then.
    using Start = std::function<NetworkExchange *()>;

    QueuedRequest(RequestPriority priority, QString host, QByteArray sameAs, Start start);

    [[nodiscard]] RequestPriority priority() const { return m_priority; }
    // The scheme, host and port whose connections the request waits for.
    [[nodiscard]] const QString &host() const { return m_host; }
    // Requests with the same non-empty text here ask for the same thing (method, URL, headers).
    [[nodiscard]] const QByteArray &sameAs() const { return m_sameAs; }

    [[nodiscard]] bool isDispatched() const { return m_dispatched; }

    // Each caller waiting for the request has a number; the latest one to come is the newest.
    // Only the newest waiter of a poll gets its outcome: a poll asked for again while it still
    // waits is replaced by the newer asking, and the older one is told so when it settles.
    [[nodiscard]] quint64 addWaiter();
    [[nodiscard]] bool isNewestWaiter(quint64 waiter) const { return waiter == m_newestWaiter; }
    [[nodiscard]] bool isSettled() const { return m_result.has_value(); }
    // Only valid once settled.
    [[nodiscard]] Result<HttpAnswer> result() const;

    // Hands the request to the network; its time limit starts now.
    void dispatch();
    // Settles a request that has not gone to the network with this failure.
    void cancel(const RequestFailure &failure);

Q_SIGNALS:
    void settled();

private:
    void settle(Result<HttpAnswer> result);

    const RequestPriority m_priority;
    const QString m_host;
    const QByteArray m_sameAs;
    Start m_start;
    bool m_dispatched = false;
    quint64 m_newestWaiter = 0;
    std::optional<Result<HttpAnswer>> m_result;
};

} // namespace quelmora
