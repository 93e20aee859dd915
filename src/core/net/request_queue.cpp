/*
 * Keeps one lane per host, with a count of requests in flight and a waiting list for each
 * priority. A request enters through enqueue, which joins it to a waiting poll, dispatches it or
 * appends it to a list. When a dispatched request settles, onSettled gives its slot back and
 * dispatchWaiting fills it. The lanes are used without a lock, so calls must come from one thread.
 */
#include "net/request_queue.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

std::size_t indexOf(RequestPriority priority)
{
    return static_cast<std::size_t>(priority);
}

} // namespace

RequestQueue::RequestQueue(QObject *parent)
    : QObject(parent)
{}

RequestQueue::~RequestQueue()
{
    // Taken out first: a waiter resumed by the cancellation may ask for more.
    const QHash<QString, Lane> lanes = std::exchange(m_lanes, {});
    for (const Lane &lane : lanes) {
        for (const auto &waiting : lane.waiting) {
            for (const auto &request : waiting)
                request->cancel(RequestFailure::connectionFailure(u"request cancelled"_s));
        }
    }
}

std::shared_ptr<QueuedRequest> RequestQueue::enqueue(std::shared_ptr<QueuedRequest> request)
{
    // Creates the lane on a host's first request.
    Lane &lane = m_lanes[request->host()];
    if (auto joined = waitingLike(lane, *request))
        return joined;
    if (lane.inFlight < maximumInFlightPerHost) {
        dispatch(lane, request);
        return request;
    }
    lane.waiting[indexOf(request->priority())].append(request);
    return request;
}

int RequestQueue::inFlightCount(const QString &host) const
{
    const auto lane = m_lanes.constFind(host);
    return lane == m_lanes.cend() ? 0 : lane->inFlight;
}

int RequestQueue::waitingCount() const
{
    qsizetype count = 0;
    for (const Lane &lane : m_lanes) {
        for (const auto &waiting : lane.waiting)
            count += waiting.size();
    }
    return int(count);
}

std::shared_ptr<QueuedRequest> RequestQueue::waitingLike(const Lane &lane,
                                                         const QueuedRequest &request) const
{
    // Only the waiting list is searched, so a poll already on the network is not joined and the
    // new one is sent or waits itself.
    if (request.priority() != RequestPriority::Poll || request.sameAs().isEmpty())
        return nullptr;
    for (const auto &waiting : lane.waiting[indexOf(RequestPriority::Poll)]) {
        if (waiting->sameAs() == request.sameAs())
            return waiting;
    }
    return nullptr;
}

void RequestQueue::dispatchWaiting(const QString &host)
{
    // Looked up on every turn: handing a request over may run code that asks for more.
    for (;;) {
        const auto found = m_lanes.find(host);
        if (found == m_lanes.end() || found->inFlight >= maximumInFlightPerHost)
            return;
        // The lists stand in the order of RequestPriority, so the first non-empty one is the most
        // urgent: a Poll goes only when no Ticket or Interactive request waits.
        const auto waiting = std::find_if(found->waiting.begin(), found->waiting.end(),
                                          [](const auto &list) { return !list.isEmpty(); });
        if (waiting == found->waiting.end())
            return;
        const std::shared_ptr<QueuedRequest> next = waiting->takeFirst();
        dispatch(*found, next);
    }
}

void RequestQueue::dispatch(Lane &lane, const std::shared_ptr<QueuedRequest> &request)
{
    // The lane is used only here, before request->dispatch(): that call may run code that adds a
    // host to m_lanes, which can invalidate the reference.
    ++lane.inFlight;
    const QString host = request->host();
    // Queued: the slot is given back once the exchange has settled and its waiters have run,
    // never from inside the network stack's own signal.
    connect(
        request.get(), &QueuedRequest::settled, this, [this, host] { onSettled(host); },
        Qt::QueuedConnection);
    // Called after connecting, so a request that settles inside this call still gives its slot
    // back.
    request->dispatch();
}

void RequestQueue::onSettled(const QString &host)
{
    const auto found = m_lanes.find(host);
    if (found == m_lanes.end())
        return;
    --found->inFlight;
    dispatchWaiting(host);
}

} // namespace quelmora
