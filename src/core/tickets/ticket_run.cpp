#include "tickets/ticket_pipeline.h"

#include "journal/ticket_name.h"
#include "logging/log_categories.h"
#include "logging/logger.h"
#include "printing/printing_service.h"
#include "tickets/ticket.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>

using namespace Qt::StringLiterals;

// The path of one ticket, in the order things happen:
//
//   take on -> download -> check -> keep -> hand over -> job id journaled -> document sent
//   -> queued -> followed -> settled
//
// with a pause and a new hand-over after every failure past the download, until the ticket
// prints, is cancelled at the printer or is given up. Every step is journaled, awaited, before
// the next begins.

namespace quelmora {

namespace {

// A ticket's place in its display's order, left whichever way the ticket's coroutine ends.
class OrderPlace
{
public:
    OrderPlace(HandOverOrder &order, const PrintRecord &record, bool inOrder, bool fetching)
        : m_order(inOrder ? &order : nullptr)
        , m_displayId(record.displayId)
        , m_printingId(record.printingId)
    {
        if (m_order && fetching)
            m_order->placeFetching(m_displayId, m_printingId);
    }
    ~OrderPlace() { leave(); }
    OrderPlace(const OrderPlace &) = delete;
    OrderPlace &operator=(const OrderPlace &) = delete;

    void leave()
    {
        if (m_order)
            m_order->leave(m_displayId, m_printingId);
    }

private:
    QPointer<HandOverOrder> m_order;
    qint64 m_displayId;
    qint64 m_printingId;
};

} // namespace

// Counts a hand-over in progress for as long as it lives, whichever way the step ends.
class TicketPipeline::HandOverCount
{
public:
    explicit HandOverCount(TicketPipeline &pipeline)
        : m_pipeline(&pipeline)
    {
        ++pipeline.m_handOvers;
    }
    ~HandOverCount()
    {
        if (m_pipeline && --m_pipeline->m_handOvers == 0)
            Q_EMIT m_pipeline->handOversEnded();
    }
    HandOverCount(const HandOverCount &) = delete;
    HandOverCount &operator=(const HandOverCount &) = delete;

private:
    QPointer<TicketPipeline> m_pipeline;
};

QCoro::Task<> TicketPipeline::carry(std::shared_ptr<Ticket> ticket, Start start)
{
    QPointer<TicketPipeline> self(this);
    // Until it is checked, the display's later tickets wait for it. A job sent before a
    // restart is past its turn.
    const bool fetching = start == Start::TakeOn || start == Start::HandOver;
    OrderPlace place(m_order, ticket->record, ticket->inOrder, fetching);

    if (start == Start::TakeOn) {
        auto takingOn = takeOn(ticket);
        const bool taken = co_await std::move(takingOn);
        if (!self || !taken)
            co_return;
    } else {
        auto reading = keptTicket(ticket, start);
        const bool readable = co_await std::move(reading);
        if (!self || !readable)
            co_return;
    }
    if (!ticket->isJournaled())
        ticket->record.id = m_nextMemoryId--;
    const qint64 recordId = ticket->record.id;
    m_tickets.insert(recordId, ticket);

    // A ticket an earlier run left waiting for its next try waits for the rest of its pause.
    if (ticket->record.state == PrintRecord::State::Retrying) {
        const qint64 left = QDateTime::currentDateTimeUtc().msecsTo(ticket->record.nextAttemptAt);
        if (left > 0) {
            // Paused, it holds none of its display's later tickets back.
            place.leave();
            auto pausing = pause(ticket, std::chrono::milliseconds(left));
            co_await std::move(pausing);
            if (!self)
                co_return;
        }
    }

    bool followNow = start == Start::FollowSentJob;
    if (start == Start::CheckSending) {
        auto checking = sentBeforeTheStop(ticket);
        followNow = co_await std::move(checking);
        if (!self)
            co_return;
    }
    while (true) {
        if (!followNow) {
            auto waiting = waitForTurn(ticket);
            co_await std::move(waiting);
            if (!self)
                co_return;
            auto handing = handOver(ticket);
            const std::optional<QString> notHanded = co_await std::move(handing);
            // Handed over or not, the display's next ticket may go.
            place.leave();
            if (!self)
                co_return;
            // Given up on the way (nothing left to send).
            if (isSettled(ticket->record.state))
                break;
            if (notHanded) {
                auto pausing = tryAgainLater(ticket, *notHanded);
                const bool again = co_await std::move(pausing);
                if (!self)
                    co_return;
                if (!again)
                    break;
                continue;
            }
        }
        followNow = false;
        auto following = follow(ticket);
        const std::optional<QString> failed = co_await std::move(following);
        if (!self)
            co_return;
        if (!failed)
            break;
        auto pausing = tryAgainLater(ticket, *failed);
        const bool again = co_await std::move(pausing);
        if (!self)
            co_return;
        if (!again)
            break;
    }
    m_tickets.remove(recordId);
}

QCoro::Task<bool> TicketPipeline::takeOn(std::shared_ptr<Ticket> ticket)
{
    QPointer<TicketPipeline> self(this);
    PrintRecord &record = ticket->record;
    const bool automatic = record.kind == PrintRecord::Kind::Automatic;

    // Take on: journaled before anything is downloaded, so that no other page, sign-in or run
    // takes the printing on too.
    if (record.id == 0) {
        auto inserting = m_store.insert(record);
        record.id = co_await std::move(inserting);
        if (!self || record.id == JournalStore::alreadyJournaled)
            co_return false;
    } else {
        auto noting = this->record(ticket, RecordEvent::ListedAgain);
        co_await std::move(noting);
        if (!self)
            co_return false;
    }

    // Download and check: only a PDF goes on.
    auto fetching = m_source.fetch(record, ticket->keptTicketOf);
    Result<CheckedTicket, Problem> fetched = co_await std::move(fetching);
    if (!self)
        co_return false;
    if (!fetched) {
        // An automatic ticket is downloaded again at the next poll that lists it; a manual one
        // needs the operator's press again.
        auto failing =
            this->record(ticket, automatic ? RecordEvent::DownloadFailed : RecordEvent::GivenUp,
                         fetched.failure().message());
        co_await std::move(failing);
        if (self && automatic && ticket->isJournaled())
            m_automatic[{record.displayId, record.printingId}].failedDownload = record;
        else if (self && automatic)
            m_automatic.remove({record.displayId, record.printingId});
        co_return false;
    }
    ticket->ticket = std::move(fetched).value();

    // Keep: the bytes with the state that says so, on the printer chosen now that the ticket
    // has arrived.
    record.printerUrl = printerFor(*ticket).value_or(QString());
    auto keeping = this->record(ticket, RecordEvent::Downloaded);
    co_await std::move(keeping);
    co_return bool(self);
}

QCoro::Task<> TicketPipeline::waitForTurn(std::shared_ptr<Ticket> ticket)
{
    if (!ticket->inOrder)
        co_return;
    QPointer<TicketPipeline> self(this);
    const qint64 displayId = ticket->record.displayId;
    const qint64 printingId = ticket->record.printingId;
    m_order.markReady(displayId, printingId);
    // Woken by giveTurns() when the order moves on.
    QTimer *turn = ticket->turn.get();
    turn->setSingleShot(true);
    while (!m_order.isTurnOf(displayId, printingId)) {
        ticket->waitsForTurn = true;
        co_await qCoro(turn, &QTimer::timeout);
        if (!self)
            co_return;
    }
    ticket->waitsForTurn = false;
    m_order.beginHandOver(displayId, printingId);
}

QCoro::Task<std::optional<QString>> TicketPipeline::handOver(std::shared_ptr<Ticket> ticket)
{
    QPointer<TicketPipeline> self(this);
    const HandOverCount counting(*this);
    PrintRecord &record = ticket->record;
    // A job followed after a restart whose kept bytes were gone has nothing to send again.
    if (ticket->ticket.pdf.isEmpty()) {
        logger->error(u"Print journal: the stored ticket of "_s + ticketName(record) +
                      u" is missing; it is not printed"_s);
        auto givingUp = this->record(ticket, RecordEvent::GivenUp, TicketSource::missingTicket);
        co_await std::move(givingUp);
        co_return std::nullopt;
    }
    const std::optional<QString> printer = printerFor(*ticket);
    if (!printer)
        co_return (record.attempts == 0 ? u"no printer selected on display %1 when the ticket "
                                          "arrived"_s
                                        : u"no printer selected on display %1"_s)
            .arg(record.displayId);

    // Hand over: on the disk before the printing system hears of the job.
    record.printerUrl = *printer;
    record.jobId = 0;
    ++record.attempts;
    auto noting = this->record(ticket, RecordEvent::HandedOver);
    co_await std::move(noting);
    if (!self)
        co_return std::nullopt;
    DirectPrintJob job = ticketJob(*printer, ticket->ticket.pdf, ticket->ticket.pageSize);
    job.copies = record.copies;
    auto creating = m_printing.createJob(std::move(job));
    const Result<int, PrintFailure> created = co_await std::move(creating);
    if (!self)
        co_return std::nullopt;
    if (!created)
        co_return created.failure().description();

    // The job's id journaled, then its document sent: after a crash in between, the job is
    // looked up by its id and never sent twice.
    record.jobId = created.value();
    auto journaling = this->record(ticket, RecordEvent::JobCreated);
    co_await std::move(journaling);
    if (!self)
        co_return std::nullopt;
    auto sending = m_printing.sendDocument(record.jobId);
    const Result<void, PrintFailure> sent = co_await std::move(sending);
    if (!self)
        co_return std::nullopt;
    if (!sent) {
        record.jobId = 0;
        co_return sent.failure().description();
    }
    auto queuing = this->record(ticket, RecordEvent::DocumentSent);
    co_await std::move(queuing);
    co_return std::nullopt;
}

QCoro::Task<bool> TicketPipeline::record(std::shared_ptr<Ticket> ticket, RecordEvent event,
                                         QString why)
{
    PrintRecord &record = ticket->record;
    const std::optional<PrintRecord::State> next = nextState(record.state, event);
    if (!next) {
        // A fault of the program's own: the record stays as it was journaled.
        logger->error(u"Print journal: "_s + ticketName(record) + u" cannot move from "_s +
                      PrintRecord::stateName(record.state) + u" by event "_s +
                      QString::number(int(event)));
        co_return false;
    }
    qCDebug(lcTickets).noquote() << ticketName(record) << "moves from"
                                 << PrintRecord::stateName(record.state) << "to"
                                 << PrintRecord::stateName(*next);
    record.state = *next;
    record.lastError = why;
    if (event != RecordEvent::TryFailed)
        record.nextAttemptAt = QDateTime();
    if (!ticket->isJournaled())
        co_return true;
    if (event == RecordEvent::Downloaded) {
        auto keeping = m_store.keepTicket(record, ticket->ticket.pdf);
        co_return co_await std::move(keeping);
    }
    auto saving = m_store.save(record);
    co_return co_await std::move(saving);
}

} // namespace quelmora
