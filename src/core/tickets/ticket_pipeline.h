#pragma once

#include "common/problem.h"
#include "common/result.h"
#include "journal/journal_store.h"
#include "journal/print_record.h"
#include "journal/record_transitions.h"
#include "models/printing_row.h"
#include "printing/direct_print_job.h"
#include "printing/job_watch.h"
#include "tickets/hand_over_order.h"
#include "tickets/retry_policy.h"
#include "tickets/ticket_source.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSizeF>

#include <chrono>
#include <memory>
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
// - a ticket is checked to be a PDF before it is kept, and nothing else reaches a printer;
// - a downloaded ticket is kept until it has printed, and every failure after the download is
//   tried again from the kept bytes, with growing pauses, until a day has passed;
// - a job's id is journaled as soon as the printing system gives it, before its document goes,
//   and the job is followed to its end, across restarts, without being sent again;
// - the tickets of a display that are taken on together go to the printer in the order the
//   platform created them.
//
// Each ticket is carried by one coroutine (ticket_run.cpp) that reads in the order things
// happen. The pipeline is the journal's only writer: its parts (TicketSource, the printing
// service, watchJob, RetryPolicy, HandOverOrder) yield what happened, and the pipeline records
// it as an event of the table in record_transitions.h.
class TicketPipeline : public QObject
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
        // How a job is followed: asked for its state often at first, then at a slower pace,
        // until it ends.
        JobWatchPace watch;
        // Settled records older than this are removed when the journal opens.
        std::chrono::milliseconds keepRecordsFor = std::chrono::hours(24 * 30);
    };

    // Tickets downloaded by the backend's ticket request; the backend and the printing service
    // must outlive the pipeline.
    TicketPipeline(const BackendApi &backend, PrintingService &printing, QObject *parent = nullptr);
    // Tickets downloaded by download (the tests' own); the printing service must outlive the
    // pipeline.
    TicketPipeline(TicketDownload download, PrintingService &printing, QObject *parent = nullptr);
    ~TicketPipeline() override;

    void setTimings(Timings timings);

    // Opens the journal at journalPath (memory when empty), removes old records and takes up
    // the work that an earlier run left unfinished (its tickets read and checked off the
    // user-interface thread). Call once, before the first request. Fails with what went wrong
    // with the file, which is logged; printing goes on in any case.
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
    // The display's printer may print again (its problem has gone): the display's tickets
    // that wait for their next try go now, not after their pause.
    void tryDisplayNow(qint64 displayId);

    // How many tickets are between their hand-over and their document sent: a stop waits for
    // them, so that no job is left created but empty.
    [[nodiscard]] int handOversInProgress() const { return m_handOvers; }

    // The journal's records, newest first (read on the journal's thread).
    [[nodiscard]] QCoro::Task<QList<PrintRecord>> records();
    // A display's records that wait with their ticket, and those given up since failedSince.
    [[nodiscard]] QCoro::Task<QList<PrintRecord>> displayRecords(qint64 displayId,
                                                                 QDateTime failedSince);

    // The direct print of a checked ticket on printerUrl; pageSize is the size of its first
    // page, when known.
    [[nodiscard]] static DirectPrintJob ticketJob(const QString &printerUrl, QByteArray pdf,
                                                  std::optional<QSizeF> pageSize = std::nullopt);

Q_SIGNALS:
    // A record was written to the journal.
    void recordChanged(const quelmora::PrintRecord &record);
    // The last hand-over in progress ended (handed over or not).
    void handOversEnded();

private:
    struct Ticket;
    class HandOverCount;
    // Where a ticket's coroutine starts: a new or listed-again ticket at its take-on, one
    // taken up after a restart at the step its record stood at.
    enum class Start { TakeOn, HandOver, FollowSentJob, CheckSending };

    // The one coroutine per ticket, from take-on to settled (ticket_run.cpp).
    QCoro::Task<> carry(std::shared_ptr<Ticket> ticket, Start start);
    // Take on, download, check, keep; false when the ticket goes no further.
    QCoro::Task<bool> takeOn(std::shared_ptr<Ticket> ticket);
    // The bytes an earlier run kept, checked; false (the record settled) when there are none.
    QCoro::Task<bool> keptTicket(std::shared_ptr<Ticket> ticket, Start start);
    // Hand over, job id journaled, document sent; why not, when it failed.
    QCoro::Task<std::optional<QString>> handOver(std::shared_ptr<Ticket> ticket);
    // The job followed to its end; why it is to be tried again, or nothing when it settled.
    QCoro::Task<std::optional<QString>> follow(std::shared_ptr<Ticket> ticket);
    // A job the program stopped sending: true when its document arrived and it is followed.
    QCoro::Task<bool> sentBeforeTheStop(std::shared_ptr<Ticket> ticket);
    // Waits for the retry policy's pause (cut short when a printer is chosen); false when the
    // ticket was given up instead.
    QCoro::Task<bool> tryAgainLater(std::shared_ptr<Ticket> ticket, QString why);
    // Waits for duration, or until a printer is chosen on the ticket's display.
    QCoro::Task<> pause(std::shared_ptr<Ticket> ticket, std::chrono::milliseconds duration);
    // Waits until the order lets the ticket hand over.
    QCoro::Task<> waitForTurn(std::shared_ptr<Ticket> ticket);
    // Moves the record by the table and writes it; false (logged) when the table refuses.
    QCoro::Task<bool> record(std::shared_ptr<Ticket> ticket, RecordEvent event, QString why = {});

    // Start-up (ticket_resume.cpp).
    void resume();
    void resumeRecord(const PrintRecord &record);

    void start(std::shared_ptr<Ticket> ticket, Start start);
    // Wakes the tickets whose turn has come.
    void giveTurns();
    void ensureOpen();
    [[nodiscard]] std::optional<QString> printerFor(const Ticket &ticket) const;
    [[nodiscard]] RetryPolicy retryPolicy() const;

    using PairKey = std::pair<qint64, qint64>;

    struct Taken
    {
        // Set while the download has failed: the record to take up when it is listed again.
        std::optional<PrintRecord> failedDownload;
    };

    Timings m_timings;
    JournalStore m_store;
    TicketSource m_source;
    PrintingService &m_printing;
    HandOverOrder m_order;
    Result<void, Problem> m_journalOpening;
    QHash<PairKey, Taken> m_automatic;
    // The tickets on their way, by record id.
    QHash<qint64, std::shared_ptr<Ticket>> m_tickets;
    QHash<qint64, std::optional<QString>> m_displayPrinters;
    // How many times each display's tickets were told to go now (a printer chosen, its problem
    // gone): a ticket that notes it before it writes a failed try does not sleep through one.
    QHash<qint64, int> m_printerChoices;
    QHash<qint64, int> m_displayCopies;
    // Ids of tickets that print without a journal record (it could not be written).
    qint64 m_nextMemoryId = -2;
    int m_handOvers = 0;
};

} // namespace quelmora
