#include "tickets/ticket_pipeline.h"

#include "journal/ticket_name.h"
#include "logging/logger.h"
#include "tickets/ticket.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

// Taking up, when the journal opens, the work an earlier run of the program left unfinished.
// Only the records are read here; each ticket's bytes are read and checked by its own
// coroutine, off the user-interface thread.

namespace quelmora {

void TicketPipeline::resume()
{
    const auto limit =
        QDateTime::currentDateTimeUtc().addMSecs(-qint64(m_timings.keepRecordsFor.count()));
    const JournalStore::Contents contents = m_store.purgeAndRead(limit);
    for (const PrintRecord &record : contents.automatic)
        m_automatic.insert({record.displayId, record.printingId},
                           Taken{record.state == PrintRecord::State::DownloadFailed
                                     ? std::optional(record)
                                     : std::nullopt});
    // In the order the platform created them, so that each display's tickets keep theirs.
    QList<PrintRecord> unsettled = contents.unsettled;
    std::stable_sort(
        unsettled.begin(), unsettled.end(), [](const PrintRecord &a, const PrintRecord &b) {
            return std::pair(a.displayId, a.printingId) < std::pair(b.displayId, b.printingId);
        });
    for (const PrintRecord &record : std::as_const(unsettled))
        resumeRecord(record);
}

void TicketPipeline::resumeRecord(const PrintRecord &record)
{
    using State = PrintRecord::State;
    auto ticket = std::make_shared<Ticket>();
    ticket->record = record;
    ticket->inOrder = record.kind == PrintRecord::Kind::Automatic;
    // The pauses go on growing from where the last run left them.
    ticket->retries = record.attempts;
    // Until a printer is chosen on its display, it goes to the printer it was taken on for.
    ticket->printerChoiceSeen = m_printerChoices.value(record.displayId);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    switch (record.state) {
    case State::Downloading:
    case State::Pending:
    case State::Retrying:
        if ((record.state != State::Downloading) &&
            retryPolicy().isOverdue(record.createdAt, now)) {
            logger->error(u"Connection error: "_s + record.lastError + u"; "_s +
                          ticketName(record) +
                          u" is given up after waiting while the program was stopped"_s);
            this->record(ticket, RecordEvent::GivenUp, record.lastError);
            return;
        }
        start(std::move(ticket), Start::HandOver);
        return;
    case State::Submitting:
        // The one moment that cannot be told apart afterwards: the printing system may have
        // created the job just before the program stopped.
        logger->warning(u"The program stopped while handing "_s + ticketName(record) +
                        u" to printer "_s + record.printerUrl +
                        u"; it is sent again and may print twice"_s);
        start(std::move(ticket), Start::HandOver);
        return;
    case State::Sending:
        start(std::move(ticket), Start::CheckSending);
        return;
    case State::Queued:
        start(std::move(ticket), Start::FollowSentJob);
        return;
    case State::DownloadFailed:
    case State::Printed:
    case State::Failed:
    case State::Cancelled:
        break;
    }
    // A state this program does not know (a newer one wrote it): left as it is.
    logger->warning(u"Print journal: "_s + ticketName(record) +
                    u" is in a state this program does not know; it is left alone"_s);
}

QCoro::Task<bool> TicketPipeline::keptTicket(std::shared_ptr<Ticket> ticket, Start start)
{
    QPointer<TicketPipeline> self(this);
    PrintRecord &record = ticket->record;
    const bool automatic = record.kind == PrintRecord::Kind::Automatic;
    auto reading = m_source.kept(record.id);
    Result<CheckedTicket, Problem> kept = co_await std::move(reading);
    if (!self)
        co_return false;

    if (record.state == PrintRecord::State::Downloading) {
        if (kept) {
            // Downloaded, but stopped before the state said so: the kept bytes print.
            ticket->ticket = std::move(kept).value();
            auto keeping = this->record(ticket, RecordEvent::Downloaded);
            co_await std::move(keeping);
            co_return bool(self);
        }
        // Nothing was downloaded: an automatic ticket is downloaded again while it is listed;
        // a manual one needs the operator's press again.
        logger->warning(u"The download of "_s + ticketName(record) +
                        (automatic ? u" was interrupted when the program stopped; it is "
                                     "downloaded again while it is listed"_s
                                   : u" was interrupted when the program stopped; it can be "
                                     "printed again by hand"_s));
        auto failing =
            this->record(ticket, automatic ? RecordEvent::DownloadFailed : RecordEvent::GivenUp,
                         u"the program stopped during the download"_s);
        co_await std::move(failing);
        if (self && automatic)
            m_automatic[{record.displayId, record.printingId}].failedDownload = record;
        co_return false;
    }

    // A job already handed over is followed without them; they are missed only if it has to
    // be sent again.
    if (!kept && (start == Start::FollowSentJob || start == Start::CheckSending)) {
        logger->warning(u"Print journal: the stored ticket of "_s + ticketName(record) +
                        u" cannot be read ("_s + kept.failure().message() +
                        u"); its job is followed as it is"_s);
        co_return true;
    }
    if (!kept) {
        const QString why = kept.failure().message();
        logger->error(u"Print journal: the stored ticket of "_s + ticketName(record) +
                      (why == TicketSource::missingTicket
                           ? u" is missing; it is not printed"_s
                           : u" cannot be printed ("_s + why + u"); it is not printed"_s));
        auto failing = this->record(ticket, RecordEvent::GivenUp, kept.failure().message());
        co_await std::move(failing);
        co_return false;
    }
    ticket->ticket = std::move(kept).value();
    co_return true;
}

} // namespace quelmora
