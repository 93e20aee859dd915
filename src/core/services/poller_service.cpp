#include "services/poller_service.h"

#include "logging/logger.h"
#include "net/backend_api.h"
#include "services/loading_indicator.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace quelmora {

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
    auto fetching = _fetchList();
    std::optional<QList<PrintingRow>> rows = co_await std::move(fetching);
    co_return rows ? std::move(*rows) : QList<PrintingRow>();
}

QCoro::Task<std::optional<QList<PrintingRow>>> PollerService::_fetchList()
{
    // The poller may be deleted while the request is out; the backend and the overlay may not.
    // Nothing below the wait touches the poller.
    const BackendApi &backend = m_backend;
    LoadingIndicator &loadingOverlay = m_loadingOverlay;
    const qint64 displayId = m_displayId;

    loadingOverlay.showLoading();
    const Result<HttpAnswer> answer = co_await backend.printingsOfDisplay(displayId);

    std::optional<QList<PrintingRow>> rows;
    if (!answer) {
        logger->error(u"Connection error: "_s + answer.failure().description());
    } else if (answer->status == 200) {
        Result<QList<PrintingRow>> decoded = BackendApi::decodePrintings(*answer);
        if (decoded)
            rows = std::move(decoded).value();
        else
            logger->error(u"Connection error: "_s + decoded.failure().description());
    }
    loadingOverlay.dismiss();
    co_return rows;
}

QCoro::Task<> PollerService::_tick()
{
    QPointer<PollerService> self(this);
    auto fetching = _fetchList();
    std::optional<QList<PrintingRow>> rows = co_await std::move(fetching);
    if (!self || self->m_released)
        co_return;
    const bool answered = rows.has_value();
    m_rows = answered ? std::move(*rows) : QList<PrintingRow>();
    Q_EMIT rowsChanged();
    if (!self || self->m_released)
        co_return;
    if (answered)
        Q_EMIT pollAnswered(QDateTime::currentDateTime());
    else
        Q_EMIT pollFailed();
}

} // namespace quelmora
