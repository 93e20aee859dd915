#pragma once

#include "models/printing_row.h"
#include "net/http_answer.h"
#include "net/result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>

class QThreadPool;
class QTimer;

namespace quelmora {

class BackendApi;
class LoadingIndicator;

// Keeps the printings of one display by asking the backend on every tick of a periodic timer,
// and announces each replaced list through rowsChanged(). Ticks do not wait for each other: a
// slow answer may arrive after a newer one and then overwrites it.
//
// An answer whose bytes are those of the answer before it is not read again: rowsChanged() is
// still emitted, but rows() stays the same list (shared, so a listener can tell it was not
// replaced) and the outcome of that answer stands again. A changed answer is decoded on a worker
// thread; outcomes are taken in the order the answers arrived, whatever order their decoding ends
// in. A tick whose request still waited for a connection when the next tick came is replaced by
// it: it ends without an outcome (no signal, nothing logged), and the next one has it.
class PollerService : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultPollInterval{10000};

    // The backend and the overlay must outlive the poller and every fetch it starts.
    PollerService(qint64 displayId, const BackendApi &backend, LoadingIndicator &loadingOverlay,
                  QObject *parent = nullptr);

    // The one thread that reads every display's changed answers: a burst of them takes one
    // core, and the user-interface thread keeps the other.
    [[nodiscard]] static QThreadPool &answerReaders();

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
    // What one answer comes to.
    struct Outcome
    {
        enum class Kind {
            Rows,      // a list, decoded now
            Unchanged, // the bytes of the answer before: its outcome again
            NoList,    // a status other than 200: no rows, nothing logged
            Failure,   // the request or the reading failed: no rows, logged
        };
        Kind kind = Kind::NoList;
        QList<PrintingRow> rows;
        QString failure;
    };

    QCoro::Task<> _tick();
    // Reads an answer on a worker thread.
    [[nodiscard]] static QCoro::Task<Outcome> read(Result<HttpAnswer> answer);
    [[nodiscard]] static Outcome decode(const HttpAnswer &answer);
    // The number of an answer that has just arrived; an unchanged one needs no reading.
    [[nodiscard]] quint64 arrive(const Result<HttpAnswer> &answer, bool &unchanged);
    // Takes the outcome of that answer once every answer that arrived before has been taken.
    void complete(quint64 arrival, Outcome outcome);
    void apply(const Outcome &outcome);

    const qint64 m_displayId;
    const BackendApi &m_backend;
    LoadingIndicator &m_loadingOverlay;
    QList<PrintingRow> m_rows;
    // The bytes of the last 200 answer to arrive; null after any other answer.
    QByteArray m_lastBody;
    quint64 m_arrivals = 0;
    quint64 m_nextToApply = 1;
    // Outcomes read ahead of an answer that arrived earlier, by arrival.
    QMap<quint64, Outcome> m_readAhead;
    // What the last answer taken came to, repeated by an unchanged one.
    Outcome::Kind m_lastKind = Outcome::Kind::NoList;
    QString m_lastFailure;
    std::chrono::milliseconds m_pollInterval = defaultPollInterval;
    // A child, so that it goes with the poller; stop() may run inside one of its ticks.
    QTimer *m_timer = nullptr;
    bool m_released = false;
};

} // namespace quelmora
