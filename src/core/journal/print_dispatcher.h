#pragma once

#include "common/problem.h"
#include "common/result.h"
#include "journal/job_follower.h"
#include "journal/journal_store.h"
#include "journal/print_record.h"
#include "journal/retry_policy.h"
#include "journal/ticket_source.h"
#include "models/printing_row.h"
#include "printing/direct_print_job.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSizeF>

#include <chrono>
#include <optional>

class QTimer;

namespace quelmora {

class BackendApi;
class PrintingService;

// Prints the tickets of every display, once, and never loses one that was downloaded. The
// display pages hand their "to_print" printings to it; what it does with them is decided by the
// print journal, which outlives pages, sign-ins and runs of the program:
//
// - a (display, printing) pair in the journal is never printed automatically again;
// - a downloaded ticket is kept until it has printed, and every failure after the download is
//   tried again from the kept bytes, with growing pauses, until a day has passed;
// - a job's id is journaled as soon as the printing system gives it, and the job is followed to
//   its end, across restarts, without being sent again.
//
// It is the state machine over PrintRecord::State; its parts do the work: the JournalStore
// (the journal on its own thread), the TicketSource (kept bytes or a download), the
// JobFollower (hand-over and the job's end) and the RetryPolicy (when to try again).
class PrintDispatcher : public QObject
{
    Q_OBJECT

public:
    struct Timings
    {
        // Pauses before the next try after a failure; the last one repeats.
        QList<std::chrono::milliseconds> retryDelays{
            std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::minutes(1),
            std::chrono::minutes(2),  std::chrono::minutes(5),  std::chrono::minutes(10)};
        // After this long since a ticket was taken on, a failing ticket is given up.
        std::chrono::milliseconds giveUpAfter = std::chrono::hours(24);
        // A job is asked for its state often at first and then at a slower pace.
        std::chrono::milliseconds fastWatchInterval{500};
        std::chrono::milliseconds fastWatchPeriod = std::chrono::minutes(2);
        std::chrono::milliseconds slowWatchInterval = std::chrono::seconds(5);
        // Settled records older than this are removed when the journal opens.
        std::chrono::milliseconds keepRecordsFor = std::chrono::hours(24 * 30);
    };

    // The backend and the printing service must outlive the dispatcher.
    PrintDispatcher(const BackendApi &backend, PrintingService &printing,
                    QObject *parent = nullptr);
    ~PrintDispatcher() override;

    void setTimings(Timings timings);

    // Opens the journal at journalPath (memory when empty), removes old records and takes up
    // the work that an earlier run left unfinished. Call once, before the first request. Fails
    // with what went wrong with the file, which is logged; printing goes on in any case.
    Result<void, Problem> open(const QString &journalPath);
    // How the last open() went.
    [[nodiscard]] const Result<void, Problem> &journalOpening() const { return m_journalOpening; }

    // Takes on a printing listed as "to_print" for a display: yields true when the pair was not
    // in the journal (or its download had failed) and its ticket is now being downloaded.
    bool requestAutomatic(qint64 displayId, const PrintingRow &row);
    // Whether the pair is in the journal and not waiting to be downloaded again.
    [[nodiscard]] bool isTaken(qint64 displayId, qint64 printingId) const;

    // Prints a printing again by an operator's wish, as a record of its own: on the display's
    // printer with the display's copies, or one copy on printerUrl when one is given (the
    // history page reprints a row on the printer it went to). The ticket kept under the record
    // keptTicketOf is printed when the journal still has it; otherwise the ticket is downloaded.
    void requestManual(qint64 displayId, const PrintingRow &row,
                       std::optional<QString> printerUrl = std::nullopt, qint64 keptTicketOf = 0);

    // How many copies of each ticket a display asks for (1 unless set); a ticket keeps the
    // number its display had when it was taken on.
    void setDisplayCopies(qint64 displayId, int copies);

    // The printer chosen on a display now, or none. Tickets are handed to the printer that is
    // chosen when they arrive; tickets that wait for one go as soon as one is chosen.
    void setDisplayPrinter(qint64 displayId, std::optional<QString> printerUrl);

    // The journal's records, newest first (read on the journal's thread).
    [[nodiscard]] QCoro::Task<QList<PrintRecord>> records();

    // The direct print of a downloaded ticket on printerUrl; pageSize is the size of its first
    // page, when it could be read.
    [[nodiscard]] static DirectPrintJob ticketJob(const QString &printerUrl, QByteArray pdf,
                                                  std::optional<QSizeF> pageSize = std::nullopt);

Q_SIGNALS:
    // A record was written to the journal.
    void recordChanged(const quelmora::PrintRecord &record);

private:
    using PairKey = std::pair<qint64, qint64>;

    struct Taken
    {
        qint64 recordId = 0;
        // Set while the download has failed: the record to take up when it is listed again.
        std::optional<PrintRecord> failedDownload;
    };

    // A downloaded ticket that has not printed yet.
    struct Active
    {
        PrintRecord record;
        QByteArray ticket;
        // The ticket's own page size; none when the ticket cannot be read as a PDF.
        std::optional<QSizeF> pageSize;
        // A hand-over or a watch is running for it.
        bool busy = false;
        int retries = 0;
        QTimer *retryTimer = nullptr;
    };

    // Where a manual print's ticket and printer come from.
    struct ManualSource
    {
        std::optional<QString> printerUrl;
        qint64 keptTicketOf = 0;
    };

    // A dispatcher used before open() keeps its journal in memory.
    void ensureOpen();
    void resume();
    void resumeRecord(PrintRecord record);
    // Downloading -> Pending (or DownloadFailed / Failed), then the first hand-over.
    QCoro::Task<> download(PrintRecord record, bool isNew, ManualSource source);
    void downloadFailed(PrintRecord record, const QString &why);
    // Pending or Retrying -> Submitting -> Sending -> Queued -> the job's end.
    QCoro::Task<> attempt(qint64 recordId);
    // Queued (or Sending, after a restart) -> the job's end.
    QCoro::Task<> follow(qint64 recordId, bool stoppedWhileSending);
    void onJobEnd(qint64 recordId, const JobEnd &end);
    // -> Retrying, or Failed once the ticket is overdue.
    void scheduleRetry(qint64 recordId, const QString &why);
    // -> Printed, Cancelled or Failed.
    void settle(qint64 recordId, PrintRecord::State state, const QString &why);
    void activate(PrintRecord record, QByteArray ticket, std::optional<QSizeF> pageSize);

    [[nodiscard]] std::optional<QString> printerFor(const PrintRecord &record) const;
    [[nodiscard]] RetryPolicy retryPolicy() const;

    Timings m_timings;
    JournalStore m_store;
    TicketSource m_tickets;
    JobFollower m_follower;
    Result<void, Problem> m_journalOpening;
    QHash<PairKey, Taken> m_automatic;
    QHash<qint64, Active> m_active;
    QHash<qint64, std::optional<QString>> m_displayPrinters;
    // Records that print on their own printerUrl whatever their display has chosen.
    QSet<qint64> m_fixedPrinters;
    QHash<qint64, int> m_displayCopies;
    // Ids of tickets that print without a journal record (it could not be written).
    qint64 m_nextMemoryId = -2;
};

} // namespace quelmora
