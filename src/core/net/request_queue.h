#pragma once

#include "net/queued_request.h"
#include "net/request_priority.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <memory>

namespace quelmora {

// The program's own queue in front of the network. Per host it hands at most six requests to
// the network at once, so that a request's time limit, which starts when it is handed over, is
// all the server's time and none of it is spent waiting behind other requests. Waiting requests
// go in order of priority, then in the order they were asked for; a poll asked for again while
// the same poll still waits joins the waiting one instead of being sent twice.
class RequestQueue : public QObject
{
    Q_OBJECT

public:
    // As many connections to a host as a browser opens at once.
    static constexpr int maximumInFlightPerHost = 6;

    explicit RequestQueue(QObject *parent = nullptr);
    // Every request still waiting ends as a cancelled request.
    ~RequestQueue() override;

    // Takes the request on; it goes to the network now if its host has a free connection. The
    // request that answers the caller is returned: the one given, or the waiting poll it joined.
    [[nodiscard]] std::shared_ptr<QueuedRequest> enqueue(std::shared_ptr<QueuedRequest> request);

    // Requests of the host handed to the network and not settled yet.
    [[nodiscard]] int inFlightCount(const QString &host) const;
    // Requests of every host waiting for a connection.
    [[nodiscard]] int waitingCount() const;

private:
    struct Lane
    {
        int inFlight = 0;
        // One list per priority, in the order of RequestPriority.
        std::array<QList<std::shared_ptr<QueuedRequest>>, 3> waiting;
    };

    [[nodiscard]] std::shared_ptr<QueuedRequest> waitingLike(const Lane &lane,
                                                             const QueuedRequest &request) const;
    void dispatchWaiting(const QString &host);
    void dispatch(Lane &lane, const std::shared_ptr<QueuedRequest> &request);
    void onSettled(const QString &host);

    QHash<QString, Lane> m_lanes;
};

} // namespace quelmora
