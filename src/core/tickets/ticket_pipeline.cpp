/*
 * Turns requests for printing into Ticket objects and sets their coroutines going. A request makes
 * sure the journal is open, fills a PrintRecord and passes the ticket through start() to carry(),
 * which does the rest of the work. Printer and copy choices are kept per display; copies are read
 * when a ticket is made, the printer when printerFor() is asked. Waiting tickets are woken through
 * their own timers, so their coroutines go on from the event loop and not from inside the calls
 * here.
 */
#include "tickets/ticket_pipeline.h"

#include "logging/logger.h"
#include "net/backend_api.h"
#include "tickets/ticket.h"

using namespace Qt::StringLiterals;

// Taking tickets on, the displays' choices, and the journal's reads.

namespace quelmora {

namespace {

// A printing taken on now, before its download.
PrintRecord newRecord(PrintRecord::Kind kind, qint64 displayId, const PrintingRow &row)
{
    // createdAt is the moment of the request, in UTC, and the retry policy measures a ticket's age
    // from it, so time spent downloading counts too. Copies and printer are left to the caller.
    PrintRecord record;
    record.kind = kind;
    record.displayId = displayId;
    record.printingId = row.id;
    record.order = row.order;
    record.createdAt = QDateTime::currentDateTimeUtc();
    return record;
}

} // namespace

TicketPipeline::TicketPipeline(const BackendApi &backend, PrintingService &printing,
                               QObject *parent)
    : TicketPipeline([&backend](qint64 printingId) { return backend.ticketPdf(printingId); },
                     printing, parent)
{}

// m_source is handed m_store, so the header has to go on declaring m_store before m_source:
// members are built in that order.
TicketPipeline::TicketPipeline(TicketDownload download, PrintingService &printing, QObject *parent)
    : QObject(parent)
    , m_source(std::move(download), m_store)
    , m_printing(printing)
{
    connect(&m_store, &JournalStore::recordChanged, this, &TicketPipeline::recordChanged);
    // Queued: the order moves on in the middle of a ticket's step, which finishes first.
    connect(&m_order, &HandOverOrder::changed, this, &TicketPipeline::giveTurns,
            Qt::QueuedConnection);
}

void TicketPipeline::giveTurns()
{
    // A zero timer fires once control is back in the event loop, so no coroutine resumes, and
    // changes m_tickets, during this walk.
    for (const std::shared_ptr<Ticket> &ticket : std::as_const(m_tickets)) {
        if (ticket->waitsForTurn &&
            m_order.isTurnOf(ticket->record.displayId, ticket->record.printingId))
            ticket->turn->start(0);
    }
}

TicketPipeline::~TicketPipeline()
{
    // Tickets waiting for a turn or a pause end at once: their coroutines find the pipeline
    // gone and let go of what they hold.
    for (const std::shared_ptr<Ticket> &ticket : std::as_const(m_tickets)) {
        if (ticket->waitsForTurn)
            ticket->turn->start(0);
        if (ticket->pause->isActive())
            ticket->pause->start(0);
    }
}

void TicketPipeline::setTimings(Timings timings)
{
    // The retry policy is built anew from these values at each call, but keepRecordsFor is read
    // while the journal opens, so it has to be set before open().
    m_timings = std::move(timings);
}

RetryPolicy TicketPipeline::retryPolicy() const
{
    return RetryPolicy(m_timings.retryDelays, m_timings.giveUpAfter);
}

Result<void, Problem> TicketPipeline::open(const QString &journalPath)
{
    m_journalOpening = m_store.open(journalPath);
    if (!m_journalOpening)
        logger->error(u"Print journal: "_s + m_journalOpening.failure().message());
    // Runs after a failed opening as well. It fills m_automatic, by which requestAutomatic() tells
    // repeats, so it must come before the first request is looked up.
    resume();
    return m_journalOpening;
}

void TicketPipeline::ensureOpen()
{
    if (!m_store.isOpen())
        open(QString());
}

void TicketPipeline::start(std::shared_ptr<Ticket> ticket, Start start)
{
    // The coroutine runs up to its first wait now: an automatic ticket has its place in the
    // display's order before the next one is taken on.
    carry(std::move(ticket), start);
}

bool TicketPipeline::requestAutomatic(qint64 displayId, const PrintingRow &row)
{
    ensureOpen();
    auto ticket = std::make_shared<Ticket>();
    ticket->inOrder = true;
    const PairKey key{displayId, row.id};
    if (const auto taken = m_automatic.find(key); taken != m_automatic.end()) {
        // Taken on already, unless its download failed: then it is downloaded again.
        if (!taken->failedDownload)
            return false;
        // Emptying failedDownload marks the pair as taken again. For display 3 and printing 41,
        // the first listing yields true, one during the download false, and one after a failed
        // download true, with the same record and its earlier copies and createdAt.
        ticket->record = *std::exchange(taken->failedDownload, std::nullopt);
        ticket->record.order = row.order;
    } else {
        // Entered before the coroutine starts, so that a repeated listing is refused while the
        // download is still running.
        m_automatic.insert(key, Taken{});
        ticket->record = newRecord(PrintRecord::Kind::Automatic, displayId, row);
        ticket->record.copies = m_displayCopies.value(displayId, 1);
    }
    start(std::move(ticket), Start::TakeOn);
    return true;
}

bool TicketPipeline::isTaken(qint64 displayId, qint64 printingId) const
{
    const auto taken = m_automatic.constFind({displayId, printingId});
    return taken != m_automatic.constEnd() && !taken->failedDownload;
}

void TicketPipeline::requestManual(qint64 displayId, const PrintingRow &row,
                                   std::optional<QString> printerUrl, qint64 keptTicketOf)
{
    ensureOpen();
    auto ticket = std::make_shared<Ticket>();
    ticket->record = newRecord(PrintRecord::Kind::Manual, displayId, row);
    // On a display set to 3 copies this gives 3, or 1 when a printer is named. printerUrl is moved
    // from further down, so it has to be read first.
    ticket->record.copies = printerUrl ? 1 : m_displayCopies.value(displayId, 1);
    if (printerUrl)
        ticket->record.printerUrl = *printerUrl;
    ticket->fixedPrinter = std::move(printerUrl);
    ticket->keptTicketOf = keptTicketOf;
    start(std::move(ticket), Start::TakeOn);
}

void TicketPipeline::setDisplayCopies(qint64 displayId, int copies)
{
    m_displayCopies.insert(displayId, copies);
}

void TicketPipeline::setDisplayPrinter(qint64 displayId, std::optional<QString> printerUrl)
{
    // No printer is stored as a choice too: printerFor() then yields none and does not fall back
    // to the printer in the record.
    m_displayPrinters.insert(displayId, printerUrl);
    if (printerUrl)
        tryDisplayNow(displayId);
}

void TicketPipeline::tryDisplayNow(qint64 displayId)
{
    ++m_printerChoices[displayId];
    // Tickets of this display that wait for a try go now.
    for (const std::shared_ptr<Ticket> &ticket : std::as_const(m_tickets)) {
        // Tickets with a printer of their own do not depend on the display's choice and sleep on.
        // An inactive timer is left alone, since its ticket is not in a pause.
        if (ticket->record.displayId == displayId && !ticket->fixedPrinter &&
            ticket->pause->isActive())
            ticket->pause->start(0);
    }
}

std::optional<QString> TicketPipeline::printerFor(const Ticket &ticket) const
{
    if (ticket.fixedPrinter)
        return ticket.fixedPrinter;
    if (const auto chosen = m_displayPrinters.constFind(ticket.record.displayId);
        chosen != m_displayPrinters.constEnd())
        return *chosen;
    // Reached while nothing has been set for the display in this run, as for a ticket resumed at
    // start-up: the printer in its record serves.
    if (ticket.record.printerUrl.isEmpty())
        return std::nullopt;
    return ticket.record.printerUrl;
}

QCoro::Task<QList<PrintRecord>> TicketPipeline::records()
{
    ensureOpen();
    auto reading = m_store.records();
    co_return co_await std::move(reading);
}

QCoro::Task<QList<PrintRecord>> TicketPipeline::displayRecords(qint64 displayId,
                                                               QDateTime failedSince)
{
    ensureOpen();
    // failedSince is taken by value because a reference could dangle once the coroutine is
    // suspended.
    auto reading = m_store.displayRecords(displayId, std::move(failedSince));
    co_return co_await std::move(reading);
}

DirectPrintJob TicketPipeline::ticketJob(const QString &printerUrl, QByteArray pdf,
                                         std::optional<QSizeF> pageSize)
{
    DirectPrintJob job;
    job.printerUrl = printerUrl;
    job.jobName = u"Document"_s;
    job.pageFormat = PageFormat::a4(2.0);
    job.dynamicLayout = true;
    job.usePrinterSettings = false;
    job.outputType = DirectPrintJob::OutputType::Generic;
    job.forceCustomPrintPaperSize = false;
    job.producer = DirectPrintJob::fixedDocument(std::move(pdf));
    job.documentPageSize = pageSize;
    return job;
}

} // namespace quelmora
