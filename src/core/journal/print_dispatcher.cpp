#include "journal/print_dispatcher.h"

#include "journal/ticket_name.h"
#include "logging/logger.h"
#include "printing/printing_service.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

// A printing taken on now, before its download.
PrintRecord newRecord(PrintRecord::Kind kind, qint64 displayId, const PrintingRow &row)
{
    PrintRecord record;
    record.kind = kind;
    record.displayId = displayId;
    record.printingId = row.id;
    record.order = row.order;
    record.createdAt = now();
    return record;
}

} // namespace

PrintDispatcher::PrintDispatcher(const BackendApi &backend, PrintingService &printing,
                                 QObject *parent)
    : QObject(parent)
    , m_tickets(backend, m_store)
    , m_follower(printing, m_store)
{
    connect(&m_store, &JournalStore::recordChanged, this, &PrintDispatcher::recordChanged);
    setTimings(m_timings);
}

PrintDispatcher::~PrintDispatcher() = default;

void PrintDispatcher::setTimings(Timings timings)
{
    m_timings = std::move(timings);
    m_follower.setPace(
        {m_timings.fastWatchInterval, m_timings.fastWatchPeriod, m_timings.slowWatchInterval});
}

RetryPolicy PrintDispatcher::retryPolicy() const
{
    return RetryPolicy(m_timings.retryDelays, m_timings.giveUpAfter);
}

Result<void, Problem> PrintDispatcher::open(const QString &journalPath)
{
    m_journalOpening = m_store.open(journalPath);
    if (!m_journalOpening)
        logger->error(u"Print journal: "_s + m_journalOpening.failure().message());
    resume();
    return m_journalOpening;
}

void PrintDispatcher::ensureOpen()
{
    if (!m_store.isOpen())
        open(QString());
}

void PrintDispatcher::activate(PrintRecord record, QByteArray ticket,
                               std::optional<QSizeF> pageSize)
{
    if (!pageSize)
        logger->warning(u"The page size of "_s + ticketName(record) +
                        u" cannot be read as a PDF; it is fitted to the printer's paper"_s);
    const qint64 id = record.id;
    Active &active = m_active[id];
    active.pageSize = pageSize;
    active.record = std::move(record);
    active.ticket = std::move(ticket);
    active.retries = 0;
    active.retryTimer = new QTimer(this);
    active.retryTimer->setSingleShot(true);
    connect(active.retryTimer, &QTimer::timeout, this, [this, id] { attempt(id); });
}

bool PrintDispatcher::requestAutomatic(qint64 displayId, const PrintingRow &row)
{
    ensureOpen();
    const PairKey key{displayId, row.id};
    if (const auto taken = m_automatic.find(key); taken != m_automatic.end()) {
        // Taken on already, unless its download failed: then it is downloaded again.
        if (!taken->failedDownload)
            return false;
        PrintRecord record = *std::exchange(taken->failedDownload, std::nullopt);
        record.order = row.order;
        download(record, false, ManualSource());
        return true;
    }

    m_automatic.insert(key, Taken{});
    PrintRecord record = newRecord(PrintRecord::Kind::Automatic, displayId, row);
    record.copies = m_displayCopies.value(displayId, 1);
    download(record, true, ManualSource());
    return true;
}

bool PrintDispatcher::isTaken(qint64 displayId, qint64 printingId) const
{
    const auto taken = m_automatic.constFind({displayId, printingId});
    return taken != m_automatic.constEnd() && !taken->failedDownload;
}

void PrintDispatcher::requestManual(qint64 displayId, const PrintingRow &row,
                                    std::optional<QString> printerUrl, qint64 keptTicketOf)
{
    ensureOpen();
    PrintRecord record = newRecord(PrintRecord::Kind::Manual, displayId, row);
    record.copies = printerUrl ? 1 : m_displayCopies.value(displayId, 1);
    download(record, true, ManualSource{std::move(printerUrl), keptTicketOf});
}

void PrintDispatcher::setDisplayCopies(qint64 displayId, int copies)
{
    m_displayCopies.insert(displayId, copies);
}

void PrintDispatcher::setDisplayPrinter(qint64 displayId, std::optional<QString> printerUrl)
{
    m_displayPrinters.insert(displayId, printerUrl);
    if (!printerUrl)
        return;
    // Tickets of this display that wait go now.
    QList<qint64> waiting;
    for (auto it = m_active.cbegin(); it != m_active.cend(); ++it) {
        const PrintRecord &record = it->record;
        if (record.displayId == displayId && !it->busy &&
            (record.state == PrintRecord::State::Pending ||
             record.state == PrintRecord::State::Retrying))
            waiting.append(it.key());
    }
    for (const qint64 id : waiting)
        attempt(id);
}

std::optional<QString> PrintDispatcher::printerFor(const PrintRecord &record) const
{
    if (m_fixedPrinters.contains(record.id))
        return record.printerUrl;
    if (const auto chosen = m_displayPrinters.constFind(record.displayId);
        chosen != m_displayPrinters.constEnd())
        return *chosen;
    if (record.printerUrl.isEmpty())
        return std::nullopt;
    return record.printerUrl;
}

QCoro::Task<QList<PrintRecord>> PrintDispatcher::records()
{
    ensureOpen();
    auto reading = m_store.records();
    co_return co_await std::move(reading);
}

DirectPrintJob PrintDispatcher::ticketJob(const QString &printerUrl, QByteArray pdf,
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

QCoro::Task<> PrintDispatcher::attempt(qint64 recordId)
{
    QPointer<PrintDispatcher> self(this);
    auto active = m_active.find(recordId);
    if (active == m_active.end() || active->busy)
        co_return;
    active->retryTimer->stop();
    const std::optional<QString> printer = printerFor(active->record);
    if (!printer) {
        scheduleRetry(recordId,
                      u"no printer selected on display %1"_s.arg(active->record.displayId));
        co_return;
    }
    active->busy = true;
    PrintRecord &record = active->record;
    record.printerUrl = *printer;
    record.state = PrintRecord::State::Submitting;
    record.jobId = 0;
    ++record.attempts;
    DirectPrintJob job = ticketJob(*printer, active->ticket, active->pageSize);
    job.copies = record.copies;
    auto submitting = m_follower.submit(record, std::move(job));
    const JobEnd end = co_await std::move(submitting);
    if (!self)
        co_return;
    onJobEnd(recordId, end);
}

QCoro::Task<> PrintDispatcher::follow(qint64 recordId, bool stoppedWhileSending)
{
    QPointer<PrintDispatcher> self(this);
    auto active = m_active.find(recordId);
    if (active == m_active.end() || active->busy)
        co_return;
    active->busy = true;
    auto following = stoppedWhileSending ? m_follower.resumeSending(active->record)
                                         : m_follower.follow(active->record);
    const JobEnd end = co_await std::move(following);
    if (!self)
        co_return;
    onJobEnd(recordId, end);
}

void PrintDispatcher::onJobEnd(qint64 recordId, const JobEnd &end)
{
    auto active = m_active.find(recordId);
    if (active == m_active.end() || end.kind == JobEnd::Kind::Abandoned)
        return;
    active->busy = false;
    active->record = end.record;
    switch (end.kind) {
    case JobEnd::Kind::Printed:
        settle(recordId, PrintRecord::State::Printed, end.why);
        break;
    case JobEnd::Kind::Cancelled:
        settle(recordId, PrintRecord::State::Cancelled, end.why);
        break;
    case JobEnd::Kind::Failed:
        scheduleRetry(recordId, end.why);
        break;
    case JobEnd::Kind::SendAgain:
        attempt(recordId);
        break;
    case JobEnd::Kind::Abandoned:
        break;
    }
}

void PrintDispatcher::scheduleRetry(qint64 recordId, const QString &why)
{
    auto active = m_active.find(recordId);
    if (active == m_active.end())
        return;
    PrintRecord &record = active->record;
    const std::optional<std::chrono::milliseconds> delay =
        retryPolicy().nextDelay(active->retries, record.createdAt, now());
    if (!delay) {
        logger->error(u"Connection error: "_s + why + u"; "_s + ticketName(record) +
                      u" is given up"_s);
        settle(recordId, PrintRecord::State::Failed, why);
        return;
    }
    ++active->retries;
    record.state = PrintRecord::State::Retrying;
    record.lastError = why;
    record.nextAttemptAt = now().addMSecs(delay->count());
    logger->error(u"Connection error: "_s + why + u"; "_s + ticketName(record) +
                  u" is tried again in "_s + QString::number(double(delay->count()) / 1000.0) +
                  u" s"_s);
    active->retryTimer->start(*delay);
    m_store.save(record);
}

void PrintDispatcher::settle(qint64 recordId, PrintRecord::State state, const QString &why)
{
    auto active = m_active.find(recordId);
    if (active == m_active.end())
        return;
    PrintRecord record = active->record;
    record.state = state;
    record.lastError = why;
    record.nextAttemptAt = QDateTime();
    // Later: a retry that gives up runs inside this timer's own timeout.
    active->retryTimer->stop();
    active->retryTimer->deleteLater();
    m_active.erase(active);
    m_fixedPrinters.remove(recordId);
    if (recordId <= 0)
        return;
    m_store.save(record);
    // The bytes are only kept until the ticket has printed; dropped after the state is written
    // (the journal's thread keeps the order), so a crash in between still knows it printed.
    if (state == PrintRecord::State::Printed)
        m_store.dropTicket(recordId);
}

} // namespace quelmora
