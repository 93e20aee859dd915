/*
 * Turns a print record into checked PDF bytes, or into a Problem telling why there are none.
 * fetch() tries the journal's bytes first when it is given a record to look under, then falls back
 * to download(). Both paths end in checked(), so a ticket is yielded only after the check has
 * passed it.
 */
#include "tickets/ticket_source.h"

#include "journal/journal_store.h"
#include "logging/logger.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace quelmora {

TicketSource::TicketSource(TicketDownload download, JournalStore &store)
    : m_download(std::move(download))
    , m_store(store)
{}

QCoro::Task<Result<CheckedTicket, Problem>> TicketSource::fetch(PrintRecord record,
                                                                qint64 keptTicketOf)
{
    // A copy: the source may be gone when the download ends.
    TicketDownload download = m_download;
    if (keptTicketOf != 0) {
        auto reading = kept(keptTicketOf);
        auto ticket = co_await std::move(reading);
        // Kept bytes that are missing or fail the check end nothing here: their reason is dropped
        // and the ticket is downloaded, so the caller learns only of the download's problem.
        if (ticket)
            co_return ticket;
    }
    auto downloading = TicketSource::download(std::move(download), std::move(record));
    co_return co_await std::move(downloading);
}

QCoro::Task<Result<CheckedTicket, Problem>> TicketSource::kept(qint64 recordId)
{
    auto reading = m_store.ticket(recordId);
    std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!bytes)
        co_return Problem(missingTicket);
    auto checking = checked(std::move(*bytes));
    co_return co_await std::move(checking);
}

QCoro::Task<Result<CheckedTicket, Problem>> TicketSource::checked(QByteArray bytes)
{
    // The bytes go by value, so the worker thread reads its own QByteArray whatever becomes of the
    // caller.
    co_return co_await QtConcurrent::run(&TicketCheck::check, std::move(bytes));
}

QCoro::Task<Result<CheckedTicket, Problem>> TicketSource::download(TicketDownload download,
                                                                   PrintRecord record)
{
    auto asking = download(record.printingId);
    const Result<HttpAnswer> answer = co_await std::move(asking);
    if (!answer.isOk()) {
        const QString failure = answer.failure().description();
        logger->error(u"Connection error: "_s + failure);
        co_return Problem(failure);
    }
    // Any other status fails, 204 included. The body's text goes to the log alone: for a 404 the
    // caller gets just "Error 404". When no text can be had from the body, that failure is
    // returned in place of the status.
    if (answer->status != 200) {
        const auto body = answer->textForLog();
        if (!body.isOk()) {
            const QString failure = body.failure().description();
            logger->error(u"Connection error: "_s + failure);
            co_return Problem(failure);
        }
        logger->warning(u"Error "_s + QString::number(answer->status) + u". Error message: "_s +
                        body.value());
        co_return Problem(u"Error "_s + QString::number(answer->status));
    }

    // Status 200 says nothing of what came: only a PDF goes on to a printer.
    auto checking = checked(answer->body);
    auto ticket = co_await std::move(checking);
    if (!ticket) {
        // checked() received a copy, so the body is still here to describe. The check's own
        // message is only logged; the Problem carries the description.
        const QString what = TicketCheck::describe(
            answer->body, answer->header("Content-Type").value_or(QByteArray()));
        logger->error(
            u"The ticket of printing %1 (order %2) of display %3 is not a PDF (%4; %5)"_s.arg(
                QString::number(record.printingId), record.order, QString::number(record.displayId),
                ticket.failure().message(), what));
        co_return Problem(u"the answer is not a PDF ("_s + what + u")"_s);
    }
    co_return ticket;
}

} // namespace quelmora
