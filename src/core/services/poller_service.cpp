#include "services/poller_service.h"

#include "logging/logger.h"
#include "net/backend_api.h"
#include "services/loading_indicator.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

struct AnswerReaders
{
    AnswerReaders() { pool.setMaxThreadCount(1); }
    QThreadPool pool;
};

} // namespace

QThreadPool &PollerService::answerReaders()
{
    static AnswerReaders readers;
    return readers.pool;
}

PollerService::PollerService(qint64 displayId, const BackendApi &backend,
                             LoadingIndicator &loadingOverlay, QObject *parent)
    : QObject(parent)
    , m_displayId(displayId)
    , m_backend(backend)
    , m_loadingOverlay(loadingOverlay)
{}

void PollerService::setPollInterval(std::chrono::milliseconds interval)
{
    m_pollInterval = interval;
    if (m_timer)
        m_timer->setInterval(interval);
}

void PollerService::start()
{
    if (m_timer || m_released)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_pollInterval);
    // Each tick runs on by itself; the next one does not wait for it.
    connect(m_timer, &QTimer::timeout, this, [this] { _tick(); });
    m_timer->start();
}

void PollerService::stop()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // Deleted later: this may be running inside the timer's own signal.
    m_timer->deleteLater();
    m_timer = nullptr;
}

void PollerService::dispose()
{
    stop();
    m_released = true;
    disconnect(this, &PollerService::rowsChanged, nullptr, nullptr);
}

QCoro::Task<QList<PrintingRow>> PollerService::fetchData()
{
    // The poller may be deleted while the request is out; the backend and the overlay may not.
    // Nothing below the wait touches the poller.
    const BackendApi &backend = m_backend;
    LoadingIndicator &loadingOverlay = m_loadingOverlay;
    const std::weak_ptr<const void> overlayAlive = loadingOverlay.lifetime();
    const qint64 displayId = m_displayId;

    loadingOverlay.showLoading();
    auto asking = backend.printingsOfDisplay(displayId);
    Result<HttpAnswer> answer = co_await std::move(asking);
    auto reading = read(std::move(answer));
    Outcome outcome = co_await std::move(reading);
    if (overlayAlive.expired())
        co_return {};
    if (outcome.kind == Outcome::Kind::Failure)
        logger->error(u"Connection error: "_s + outcome.failure);
    loadingOverlay.dismiss();
    co_return std::move(outcome.rows);
}

QCoro::Task<> PollerService::_tick()
{
    // As in fetchData: the poller may be gone by the time the answer arrives.
    QPointer<PollerService> self(this);
    LoadingIndicator &loadingOverlay = m_loadingOverlay;
    const std::weak_ptr<const void> overlayAlive = loadingOverlay.lifetime();

    loadingOverlay.showLoading();
    auto asking = m_backend.printingsOfDisplay(m_displayId);
    Result<HttpAnswer> answer = co_await std::move(asking);
    // A newer tick of this display took the waiting request over: it has the outcome.
    if (!answer && answer.failure().kind() == RequestFailure::Kind::Replaced) {
        if (!overlayAlive.expired())
            loadingOverlay.dismiss();
        co_return;
    }

    bool unchanged = false;
    const quint64 arrival = self ? self->arrive(answer, unchanged) : 0;
    Outcome outcome;
    if (unchanged) {
        outcome.kind = Outcome::Kind::Unchanged;
    } else {
        auto reading = read(std::move(answer));
        outcome = co_await std::move(reading);
    }
    // The answer may have been read on the worker while the program's state was taken down.
    if (overlayAlive.expired())
        co_return;
    if (!self || self->m_released) {
        // A fetch outlives its poller's release and still reports its failure.
        if (outcome.kind == Outcome::Kind::Failure)
            logger->error(u"Connection error: "_s + outcome.failure);
        loadingOverlay.dismiss();
        co_return;
    }
    loadingOverlay.dismiss();
    self->complete(arrival, std::move(outcome));
}

QCoro::Task<PollerService::Outcome> PollerService::read(Result<HttpAnswer> answer)
{
    if (!answer) {
        Outcome failed;
        failed.kind = Outcome::Kind::Failure;
        failed.failure = answer.failure().description();
        co_return failed;
    }
    if (answer->status != 200)
        co_return Outcome{};
    const HttpAnswer body = std::move(answer).value();
    auto decoding = QtConcurrent::run(&answerReaders(), &PollerService::decode, body);
    co_return co_await std::move(decoding);
}

PollerService::Outcome PollerService::decode(const HttpAnswer &answer)
{
    Result<QList<PrintingRow>> decoded = BackendApi::decodePrintings(answer);
    Outcome outcome;
    if (decoded) {
        outcome.kind = Outcome::Kind::Rows;
        outcome.rows = std::move(decoded).value();
    } else {
        outcome.kind = Outcome::Kind::Failure;
        outcome.failure = decoded.failure().description();
    }
    return outcome;
}

quint64 PollerService::arrive(const Result<HttpAnswer> &answer, bool &unchanged)
{
    const bool listed = answer && answer->status == 200;
    unchanged = listed && !m_lastBody.isNull() && answer->body == m_lastBody;
    m_lastBody = listed ? answer->body : QByteArray();
    return ++m_arrivals;
}

void PollerService::complete(quint64 arrival, Outcome outcome)
{
    m_readAhead.insert(arrival, std::move(outcome));
    while (!m_readAhead.isEmpty() && m_readAhead.firstKey() == m_nextToApply) {
        const Outcome next = m_readAhead.take(m_nextToApply++);
        apply(next);
        // A listener may have released the poller.
        if (m_released)
            return;
    }
}

void PollerService::apply(const Outcome &outcome)
{
    Outcome::Kind kind = outcome.kind;
    if (kind == Outcome::Kind::Unchanged) {
        kind = m_lastKind;
    } else {
        m_lastKind = kind;
        m_lastFailure = outcome.failure;
        m_rows = outcome.rows;
    }
    if (kind == Outcome::Kind::Failure)
        logger->error(u"Connection error: "_s + m_lastFailure);
    Q_EMIT rowsChanged();
    if (kind == Outcome::Kind::Rows)
        Q_EMIT pollAnswered(QDateTime::currentDateTime());
    else
        Q_EMIT pollFailed();
}

} // namespace quelmora
