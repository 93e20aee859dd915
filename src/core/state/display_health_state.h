#pragma once

#include "common/result.h"
#include "journal/print_record.h"
#include "printing/print_failure.h"
#include "printing/printer_status.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace quelmora {

class TicketPipeline;
class PrintingService;

// The health of one display at a glance: when its poller last got a list from the backend (or
// since when it gets none), what the printing system says about its printer, and how many of
// its tickets wait or have been given up. Recomputed only when one of these changes; the only
// timers are the deadlines at which the backend counts as lost and a failure ages out.
//
// Tickets waiting: the display's journal records that hold their ticket and have not printed
// (pending, retrying, being handed over or queued at the printer). Tickets failed: those given
// up within the last failure window (24 h), read from the journal when the page opens and
// followed live after that.
class DisplayHealthState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a display page")
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool hasProblem READ hasProblem NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds defaultFailureWindow = std::chrono::hours(24);

    // The pipeline and the printing service must outlive the health. The backend counts as
    // lost when two poll periods pass without an answered poll, counted from now at first.
    DisplayHealthState(qint64 displayId, TicketPipeline &pipeline, PrintingService &printing,
                       std::chrono::milliseconds pollInterval, QObject *parent = nullptr);

    // The status line: its parts joined with " · "; empty before anything is known.
    [[nodiscard]] QString text() const;
    // Whether the tab shows its warning: the backend lost, a printer problem, a given-up ticket
    // or a ticket waiting for a retry.
    [[nodiscard]] bool hasProblem() const;
    // The first problem in the order of the line; empty when there is none.
    [[nodiscard]] QString problemText() const;

    [[nodiscard]] bool isOffline() const { return m_offline; }
    [[nodiscard]] const QString &printerProblem() const { return m_printerProblem; }
    [[nodiscard]] int pendingCount() const { return int(m_waiting.size()); }
    [[nodiscard]] int failedCount() const { return int(m_failedAt.size()); }

    // The printer chosen on the display, or none; its status is asked at once and at every poll.
    void setPrinterUrl(const std::optional<QString> &printerUrl);
    void onPollAnswered(const QDateTime &at);
    void onPollFailed();
    // Tests shorten how long a given-up ticket counts.
    void setFailureWindow(std::chrono::milliseconds window);

    [[nodiscard]] static QString lastPollText(const QDateTime &at);
    [[nodiscard]] static QString offlineText(const QDateTime &since);
    // What the line says about a printer, empty when it is idle or printing.
    [[nodiscard]] static QString
    printerProblemText(const Result<PrinterStatus, PrintFailure> &status);
    [[nodiscard]] static QString pendingText(int count);
    [[nodiscard]] static QString failedText(int count);

Q_SIGNALS:
    void changed();
    // A new problem: the backend was lost, the printer got a problem, or a ticket was given up.
    // Once per transition, not at every poll.
    void problemStarted(const QString &reason);
    // The printer's problem has gone or changed (paper put back, cover closed, queue resumed):
    // tickets that wait for it may go now.
    void printerProblemEnded();

private:
    QCoro::Task<> _askPrinterStatus();
    QCoro::Task<> _loadRecords(QDateTime openedAt);
    void onRecordChanged(const PrintRecord &record);
    // Counts a record by its state; yields whether a given-up ticket was added.
    bool account(const PrintRecord &record);
    void goOffline();
    void armOfflineDeadline();
    void dropAgedFailures();
    void armFailureExpiry();
    void setPrinterProblem(const QString &problem);

    const qint64 m_displayId;
    TicketPipeline &m_pipeline;
    PrintingService &m_printing;
    const std::chrono::milliseconds m_pollInterval;
    std::chrono::milliseconds m_failureWindow = defaultFailureWindow;
    QTimer m_offlineDeadline;
    QTimer m_failureExpiry;
    QDateTime m_startedAt;
    QDateTime m_lastAnswer;
    bool m_offline = false;
    std::optional<QString> m_printerUrl;
    bool m_askingPrinter = false;
    QString m_printerProblem;
    // Records holding a ticket that has not printed, by id: whether a hand-over has failed.
    QHash<qint64, bool> m_waiting;
    // Records given up, by id: when.
    QHash<qint64, QDateTime> m_failedAt;
    // Records seen live; the journal's copy read at the start does not override them.
    QSet<qint64> m_seenLive;
};

} // namespace quelmora
