#pragma once

#include "models/printing_row.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>

#include <chrono>
#include <optional>

class QTimer;

namespace quelmora {

class BackendApi;
class LoadingIndicator;

// Keeps the printings of one display by asking the backend on every tick of a periodic timer,
// and announces each replaced list through rowsChanged(). Ticks do not wait for each other: a
// slow answer may arrive after a newer one and then overwrites it.
class PollerService : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultPollInterval{10000};

    // The backend and the overlay must outlive the poller and every fetch it starts.
    PollerService(qint64 displayId, const BackendApi &backend, LoadingIndicator &loadingOverlay,
                  QObject *parent = nullptr);

    [[nodiscard]] qint64 displayId() const { return m_displayId; }
    // The printings of the last completed fetch, in the backend's order.
    [[nodiscard]] QList<PrintingRow> rows() const { return m_rows; }

    // Time between ticks; a change applies to a running timer at once.
    [[nodiscard]] std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    void setPollInterval(std::chrono::milliseconds interval);

    // Starts the periodic timer; the first fetch comes with its first tick, not now. A released
    // poller does not start again.
    void start();
    // Cancels the timer. Fetches in flight still complete and still replace the rows.
    void stop();
    // Stops, disconnects every receiver of rowsChanged() and drops the result of every fetch in
    // flight: no listener is called afterwards.
    void dispose();
    [[nodiscard]] bool isRunning() const { return m_timer != nullptr; }
    [[nodiscard]] bool isReleased() const { return m_released; }

    // Asks the backend for the display's printings with the loading overlay shown. Never fails:
    // an answer other than 200 yields an empty list, and a failure is logged and yields an empty
    // list too. Safe to let run on after the poller has been deleted.
    [[nodiscard]] QCoro::Task<QList<PrintingRow>> fetchData();

Q_SIGNALS:
    // rows() has been replaced (possibly by an equal or empty list).
    void rowsChanged();
    // A poll was answered with a list (changed or not), at the local time given.
    void pollAnswered(const QDateTime &at);
    // A poll got no list: the backend could not be reached or did not answer with one.
    void pollFailed();

private:
    QCoro::Task<> _tick();
    // What fetchData() does, telling a list from none: nothing when no list came.
    [[nodiscard]] QCoro::Task<std::optional<QList<PrintingRow>>> _fetchList();

    const qint64 m_displayId;
    const BackendApi &m_backend;
    LoadingIndicator &m_loadingOverlay;
    QList<PrintingRow> m_rows;
    std::chrono::milliseconds m_pollInterval = defaultPollInterval;
    // A child, so that it goes with the poller; stop() may run inside one of its ticks.
    QTimer *m_timer = nullptr;
    bool m_released = false;
};

} // namespace quelmora
