#include "tickets/ticket_pipeline.h"

#include "journal/ticket_name.h"
#include "logging/logger.h"
#include "printing/printing_service.h"
#include "tickets/ticket.h"

#include <QElapsedTimer>
#include <QPointer>

using namespace Qt::StringLiterals;

// The end of a ticket's path: its job followed until it prints, is cancelled or fails; and a
// job that an earlier run stopped sending, looked up before it is followed or replaced.

namespace quelmora {

QCoro::Task<std::optional<QString>> TicketPipeline::follow(std::shared_ptr<Ticket> ticket)
{
    QPointer<TicketPipeline> self(this);
    const PrintRecord &record = ticket->record;
    const int jobId = record.jobId;
    // A printing system that cannot answer for a moment is asked again; past the first
    // minutes that is said once.
    auto told = std::make_shared<bool>(false);
    auto watching = std::make_shared<QElapsedTimer>();
    watching->start();
    const JobWatchPace pace = m_timings.watch;
    const QString name = ticketName(record);
    auto onUnanswered = [told, watching, pace, jobId, name](const PrintFailure &failure) {
        if (*told || std::chrono::milliseconds(watching->elapsed()) < pace.fastPeriod)
            return;
        *told = true;
        logger->error(u"Connection error: "_s + failure.description() + u"; job "_s +
                      QString::number(jobId) + u" of "_s + name +
                      u" is asked about again every "_s + secondsText(pace.slowInterval) + u" s"_s);
    };
    WatchedJob watched;
    // A ticket is followed until its job ends, whatever limit the pace names.
    do {
        auto watch = watchJob(
            m_printing, jobId, pace, [self] { return !self.isNull(); }, onUnanswered);
        watched = co_await std::move(watch);
        if (!self)
            co_return std::nullopt;
    } while (watched.end == WatchedJob::End::StillWaiting);

    const QString job = u"Job "_s + QString::number(jobId) + u" of "_s + name;
    switch (watched.end) {
    case WatchedJob::End::Printed:
    case WatchedJob::End::Vanished: {
        if (watched.end == WatchedJob::End::Vanished)
            logger->warning(u"Printer "_s + record.printerUrl + u" no longer knows job "_s +
                            QString::number(jobId) + u" of "_s + name +
                            u"; it is counted as printed"_s);
        auto settling = this->record(
            ticket, RecordEvent::Printed,
            watched.end == WatchedJob::End::Vanished ? u"job no longer known"_s : QString());
        co_await std::move(settling);
        // The bytes are kept until the ticket has printed; dropped after the state is written
        // (the journal's thread keeps the order), so a crash in between still knows it printed.
        if (self && ticket->isJournaled())
            m_store.dropTicket(record.id);
        co_return std::nullopt;
    }
    case WatchedJob::End::Cancelled: {
        logger->warning(job + u" was cancelled at printer "_s + record.printerUrl +
                        u"; it is not printed again"_s);
        auto settling =
            this->record(ticket, RecordEvent::CancelledAtPrinter, u"cancelled at the printer"_s);
        co_await std::move(settling);
        co_return std::nullopt;
    }
    case WatchedJob::End::Failed: {
        const QString reasons = watched.last.reasons.isEmpty()
                                    ? QString()
                                    : u" ("_s + watched.last.reasons.join(u", "_s) + u")"_s;
        co_return watched.last.state == PrintJobState::Aborted
            ? u"job %1 was aborted by printer %2%3"_s.arg(QString::number(jobId), record.printerUrl,
                                                          reasons)
            : u"job %1 was stopped by printer %2 with errors%3 and cancelled"_s.arg(
                  QString::number(jobId), record.printerUrl, reasons);
    }
    case WatchedJob::End::StillWaiting:
    case WatchedJob::End::Abandoned:
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> TicketPipeline::sentBeforeTheStop(std::shared_ptr<Ticket> ticket)
{
    QPointer<TicketPipeline> self(this);
    PrintingService &printing = m_printing;
    const PrintRecord &record = ticket->record;
    const int jobId = record.jobId;
    auto asking = printing.jobStatus(jobId);
    const Result<JobStatus, PrintFailure> status = co_await std::move(asking);
    if (!self)
        co_return false;
    // The document reached the printing system when the job has started or ended well; a
    // printing system that cannot say is asked again while the job is followed.
    const PrintJobState state = status ? status.value().state : PrintJobState::Processing;
    // One no longer known has ended: counted as printed, as it is when it is followed.
    if (state == PrintJobState::Processing || state == PrintJobState::Stopped ||
        state == PrintJobState::Completed || state == PrintJobState::Unknown) {
        auto queuing = this->record(ticket, RecordEvent::DocumentSent);
        co_await std::move(queuing);
        co_return bool(self);
    }
    if (state == PrintJobState::Queued) {
        // Possibly without its document: replaced by a complete one, unless it cannot be
        // cancelled; then it is followed as it is.
        auto cancelling = printing.cancelJob(jobId);
        const Result<bool, PrintFailure> cancelled = co_await std::move(cancelling);
        if (!self)
            co_return false;
        if (!cancelled) {
            logger->warning(u"Job "_s + QString::number(jobId) + u" of "_s + ticketName(record) +
                            u" cannot be replaced ("_s + cancelled.failure().description() +
                            u"); it is followed as it is"_s);
            auto queuing = this->record(ticket, RecordEvent::DocumentSent);
            co_await std::move(queuing);
            co_return bool(self);
        }
    }
    logger->warning(u"The program stopped while sending "_s + ticketName(record) +
                    u" to printer "_s + record.printerUrl + u" as job "_s + QString::number(jobId) +
                    u"; the job is replaced by a new one"_s);
    co_return false;
}

} // namespace quelmora
