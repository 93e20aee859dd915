#include "tickets/ticket_pipeline.h"

#include "journal/ticket_name.h"
#include "logging/logger.h"
#include "tickets/ticket.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

using namespace Qt::StringLiterals;

// A try that failed: the pause the retry policy gives it, or the ticket given up.

namespace quelmora {

QCoro::Task<bool> TicketPipeline::tryAgainLater(std::shared_ptr<Ticket> ticket, QString why)
{
    QPointer<TicketPipeline> self(this);
    PrintRecord &record = ticket->record;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::optional<std::chrono::milliseconds> delay =
        retryPolicy().nextDelay(ticket->retries, record.createdAt, now);
    if (!delay) {
        logger->error(u"Connection error: "_s + why + u"; "_s + ticketName(record) +
                      u" is given up"_s);
        auto givingUp = this->record(ticket, RecordEvent::GivenUp, why);
        co_await std::move(givingUp);
        co_return false;
    }
    ticket->printerChoiceSeen = m_printerChoices.value(record.displayId);
    ++ticket->retries;
    record.nextAttemptAt = now.addMSecs(delay->count());
    logger->error(u"Connection error: "_s + why + u"; "_s + ticketName(record) +
                  u" is tried again in "_s + secondsText(*delay) + u" s"_s);
    auto noting = this->record(ticket, RecordEvent::TryFailed, why);
    co_await std::move(noting);
    if (!self)
        co_return false;
    auto pausing = pause(ticket, *delay);
    co_await std::move(pausing);
    co_return bool(self);
}

QCoro::Task<> TicketPipeline::pause(std::shared_ptr<Ticket> ticket,
                                    std::chrono::milliseconds duration)
{
    // Cut short when a printer is chosen on the display (setDisplayPrinter).
    QTimer *timer = ticket->pause.get();
    timer->setSingleShot(true);
    // A printer chosen since the ticket last looked: no pause at all.
    const bool chosenMeanwhile =
        !ticket->fixedPrinter &&
        m_printerChoices.value(ticket->record.displayId) != ticket->printerChoiceSeen;
    timer->start(chosenMeanwhile
                     ? std::chrono::milliseconds(0)
                     : std::min<std::chrono::milliseconds>(duration, std::chrono::hours(24 * 24)));
    co_await qCoro(timer, &QTimer::timeout);
}

} // namespace quelmora
