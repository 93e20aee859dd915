#include "journal/print_dispatcher.h"

#include "printing/pdf_page_size.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

// Taking a ticket on: its record journaled, its bytes brought and kept, then its first hand-over.

namespace quelmora {

QCoro::Task<> PrintDispatcher::download(PrintRecord record, bool isNew, ManualSource source)
{
    QPointer<PrintDispatcher> self(this);
    record.state = PrintRecord::State::Downloading;
    if (source.printerUrl)
        record.printerUrl = *source.printerUrl;
    if (isNew) {
        auto inserting = m_store.insert(record);
        record.id = co_await std::move(inserting);
    } else {
        auto saving = m_store.save(record);
        co_await std::move(saving);
    }
    if (!self || record.id == JournalStore::alreadyJournaled)
        co_return;
    if (record.kind == PrintRecord::Kind::Automatic)
        m_automatic[{record.displayId, record.printingId}].recordId = record.id;

    auto fetching = m_tickets.ticketFor(record, source.keptTicketOf);
    const Result<QByteArray, Problem> ticket = co_await std::move(fetching);
    if (!self)
        co_return;
    if (!ticket.isOk()) {
        downloadFailed(record, ticket.failure().message());
        co_return;
    }

    // The printer chosen on the display now, when the ticket has arrived, unless the print
    // was asked for on a printer of its own.
    const QByteArray pdf = ticket.value();
    record.state = PrintRecord::State::Pending;
    record.printerUrl =
        source.printerUrl ? *source.printerUrl : printerFor(record).value_or(QString());
    if (record.id != 0) {
        auto storing = m_store.storeTicket(record, pdf);
        co_await std::move(storing);
        if (!self)
            co_return;
        auto saving = m_store.save(record);
        co_await std::move(saving);
        if (!self)
            co_return;
    } else {
        // Without a journal record the ticket still prints, tracked in memory only.
        record.id = m_nextMemoryId--;
    }
    // Read off the user-interface thread: a damaged file may make the reader search all of it.
    auto sizing = QtConcurrent::run(&PdfPageSize::ofFirstPage, pdf);
    const std::optional<QSizeF> pageSize = co_await sizing;
    if (!self)
        co_return;
    if (source.printerUrl)
        m_fixedPrinters.insert(record.id);
    activate(record, pdf, pageSize);
    if (record.printerUrl.isEmpty()) {
        scheduleRetry(record.id, u"no printer selected on display %1 when the ticket arrived"_s.arg(
                                     record.displayId));
        co_return;
    }
    attempt(record.id);
}

void PrintDispatcher::downloadFailed(PrintRecord record, const QString &why)
{
    const bool automatic = record.kind == PrintRecord::Kind::Automatic;
    record.state = automatic ? PrintRecord::State::DownloadFailed : PrintRecord::State::Failed;
    record.lastError = why;
    if (automatic && record.id != 0)
        m_automatic[{record.displayId, record.printingId}].failedDownload = record;
    else if (automatic)
        m_automatic.remove({record.displayId, record.printingId});
    if (record.id != 0)
        m_store.save(record);
}

} // namespace quelmora
