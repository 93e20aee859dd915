#include "journal/print_dispatcher.h"

#include "journal/print_journal.h"
#include "logging/logger.h"
#include "net/backend_api.h"
#include "printing/pdf_page_size.h"
#include "printing/printing_service.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

QString ticketName(const PrintRecord &record)
{
    // One pass, so that an order text holding "%1" stays as it is.
    return u"ticket %1 (order %2) of display %3"_s.arg(
        QString::number(record.printingId), record.order, QString::number(record.displayId));
}

// The id insert() yields when another run journaled the printing first.
constexpr qint64 alreadyJournaled = -1;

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

template<typename Work>
auto PrintDispatcher::onJournalThread(Work work)
{
    using Value = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<Value>>();
    QFuture<Value> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_journalContext,
        [promise, work]() mutable {
            if constexpr (std::is_void_v<Value>)
                work();
            else
                promise->addResult(work());
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

template<typename Call>
auto PrintDispatcher::onJournal(Call call)
{
    return onJournalThread([journal = m_journal.get(), call]() mutable { return call(*journal); });
}

PrintDispatcher::PrintDispatcher(const BackendApi &backend, PrintingService &printing,
                                 QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_printing(printing)
{
    // One thread of its own: the journal's connection belongs to the thread that opened it,
    // and calls run there one after another, in the order they were made.
    m_journalContext = new QObject;
    m_journalContext->moveToThread(&m_journalThread);
    connect(&m_journalThread, &QThread::finished, m_journalContext, &QObject::deleteLater);
    m_journalThread.setObjectName(u"print journal"_s);
    m_journalThread.start();
}

PrintDispatcher::~PrintDispatcher()
{
    // After every call already queued, on the thread that opened it.
    onJournalThread([this] { m_journal.reset(); }).waitForFinished();
    m_journalThread.quit();
    m_journalThread.wait();
}

QString PrintDispatcher::open(const QString &journalPath)
{
    // Opening waits: nothing can be decided before the journal is read, and it is quick.
    auto opened =
        onJournalThread([journalPath] {
            return std::make_shared<PrintJournal::Opened>(PrintJournal::open(journalPath));
        }).result();
    m_journal = std::move(opened->journal);
    m_journalProblem = opened->problem;
    if (!m_journalProblem.isEmpty())
        logger->error(u"Print journal: "_s + m_journalProblem);
    resume();
    return m_journalProblem;
}

void PrintDispatcher::resume()
{
    const auto limit = now().addMSecs(-qint64(m_timings.keepRecordsFor.count()));
    const auto [automatic, unsettled] =
        onJournal([limit](PrintJournal &journal) {
            journal.purgeOlderThan(limit);
            return std::make_pair(journal.automaticRecords(), journal.unsettledRecords());
        }).result();
    for (const PrintRecord &record : automatic)
        m_automatic.insert({record.displayId, record.printingId},
                           Taken{record.id, record.state == PrintRecord::State::DownloadFailed
                                                ? std::optional(record)
                                                : std::nullopt});
    for (const PrintRecord &record : unsettled)
        resumeRecord(record);
}

void PrintDispatcher::resumeRecord(PrintRecord record)
{
    using State = PrintRecord::State;
    if (record.isSettled()) {
        // A state this program does not know (a newer one wrote it): left as it is.
        logger->warning(u"Print journal: "_s + ticketName(record) +
                        u" is in a state this program does not know; it is left alone"_s);
        return;
    }
    const qint64 id = record.id;
    const std::optional<QByteArray> ticket =
        onJournal([id](PrintJournal &journal) { return journal.ticket(id); }).result();
    // Downloaded, but stopped before the state said so: the kept bytes print.
    if (record.state == State::Downloading && ticket)
        record.state = State::Pending;
    if (record.state == State::Downloading) {
        // Nothing was downloaded: an automatic ticket is downloaded again while it is listed;
        // a manual one needs the operator's press again.
        const bool automatic = record.kind == PrintRecord::Kind::Automatic;
        record.state = automatic ? State::DownloadFailed : State::Failed;
        record.lastError = u"the program stopped during the download"_s;
        if (automatic)
            m_automatic[{record.displayId, record.printingId}].failedDownload = record;
        logger->warning(u"The download of "_s + ticketName(record) +
                        (automatic ? u" was interrupted when the program stopped; it is "
                                     "downloaded again while it is listed"_s
                                   : u" was interrupted when the program stopped; it can be "
                                     "printed again by hand"_s));
        save(record);
        return;
    }

    if (!ticket) {
        logger->error(u"Print journal: the stored ticket of "_s + ticketName(record) +
                      u" is missing; it is not printed"_s);
        record.state = State::Failed;
        record.lastError = u"stored ticket missing"_s;
        save(record);
        return;
    }

    const State state = record.state;
    const bool waitsForATry = state == State::Pending || state == State::Retrying;
    if (waitsForATry && record.createdAt.msecsTo(now()) >= qint64(m_timings.giveUpAfter.count())) {
        logger->error(u"Connection error: "_s + record.lastError + u"; "_s + ticketName(record) +
                      u" is given up after waiting while the program was stopped"_s);
        record.state = State::Failed;
        save(record);
        return;
    }
    activate(record, *ticket, PdfPageSize::ofFirstPage(*ticket));
    // The pauses go on growing from where the last run left them.
    m_active[id].retries = record.attempts;
    switch (state) {
    case State::Pending:
        attempt(id);
        break;
    case State::Retrying: {
        const qint64 wait = std::max<qint64>(0, now().msecsTo(record.nextAttemptAt));
        QTimer *timer = m_active[id].retryTimer;
        timer->start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
        break;
    }
    case State::Submitting:
        // The one moment that cannot be told apart afterwards: the printing system may have
        // created the job just before the program stopped.
        logger->warning(u"The program stopped while handing "_s + ticketName(record) +
                        u" to printer "_s + record.printerUrl +
                        u"; it is sent again and may print twice"_s);
        attempt(id);
        break;
    case State::Sending:
        resumeSending(id);
        break;
    case State::Queued:
        watch(id);
        break;
    default:
        break;
    }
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

void PrintDispatcher::ensureOpen()
{
    if (!m_journal)
        open(QString());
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
    auto reading = onJournal([](PrintJournal &journal) { return journal.allRecords(); });
    co_return co_await reading;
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

QCoro::Task<qint64> PrintDispatcher::insert(const PrintRecord &given)
{
    QPointer<PrintDispatcher> self(this);
    PrintRecord record = given;
    record.updatedAt = now();
    // Lambdas are made outside co_await expressions: GCC 12 destroys such temporaries twice.
    auto inserting = onJournal([record](PrintJournal &journal) mutable {
        if (journal.insert(record))
            return std::make_pair(record.id, QString());
        // Another run on the same file took the printing on meanwhile.
        if (record.kind == PrintRecord::Kind::Automatic &&
            journal.hasAutomatic(record.displayId, record.printingId))
            return std::make_pair(alreadyJournaled, QString());
        return std::make_pair(qint64(0), journal.lastError());
    });
    const auto inserted = co_await inserting;
    if (!self)
        co_return 0;
    if (inserted.first == alreadyJournaled) {
        logger->warning(u"Print journal: "_s + ticketName(record) +
                        u" was already taken on by another run of the program; it is not "
                        "printed again"_s);
        co_return alreadyJournaled;
    }
    if (inserted.first == 0) {
        logger->error(u"Print journal: cannot record "_s + ticketName(record) + u": "_s +
                      inserted.second);
        co_return 0;
    }
    record.id = inserted.first;
    Q_EMIT recordChanged(record);
    co_return record.id;
}

QCoro::Task<bool> PrintDispatcher::save(const PrintRecord &given)
{
    QPointer<PrintDispatcher> self(this);
    PrintRecord record = given;
    record.updatedAt = now();
    auto updating = onJournal([record](PrintJournal &journal) {
        return journal.update(record) ? QString() : journal.lastError();
    });
    const QString error = co_await updating;
    if (!self)
        co_return false;
    if (!error.isEmpty()) {
        logger->error(u"Print journal: cannot record "_s + ticketName(record) + u": "_s + error);
        co_return false;
    }
    Q_EMIT recordChanged(record);
    co_return true;
}

QCoro::Task<> PrintDispatcher::download(PrintRecord record, bool isNew, ManualSource source)
{
    QPointer<PrintDispatcher> self(this);
    const bool automatic = record.kind == PrintRecord::Kind::Automatic;

    record.state = PrintRecord::State::Downloading;
    if (source.printerUrl)
        record.printerUrl = *source.printerUrl;
    if (isNew)
        record.id = co_await insert(record);
    else
        co_await save(record);
    if (!self || record.id == alreadyJournaled)
        co_return;
    if (automatic)
        m_automatic[{record.displayId, record.printingId}].recordId = record.id;

    std::optional<QByteArray> ticket;
    if (source.keptTicketOf != 0) {
        const qint64 keptId = source.keptTicketOf;
        auto reading =
            onJournal([keptId](PrintJournal &journal) { return journal.ticket(keptId); });
        ticket = co_await reading;
        if (!self)
            co_return;
    }
    if (!ticket) {
        auto fetching = fetchTicket(record);
        ticket = co_await std::move(fetching);
        if (!self || !ticket)
            co_return;
    }

    // The printer chosen on the display now, when the ticket has arrived, unless the print
    // was asked for on a printer of its own.
    const QByteArray pdf = *ticket;
    record.state = PrintRecord::State::Pending;
    record.printerUrl =
        source.printerUrl ? *source.printerUrl : printerFor(record).value_or(QString());
    if (record.id != 0) {
        const qint64 id = record.id;
        auto storing = onJournal([id, pdf](PrintJournal &journal) {
            return journal.storeTicket(id, pdf) ? QString() : journal.lastError();
        });
        const QString stored = co_await storing;
        if (!self)
            co_return;
        if (!stored.isEmpty())
            logger->error(u"Print journal: cannot keep the bytes of "_s + ticketName(record) +
                          u": "_s + stored);
        co_await save(record);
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

QCoro::Task<std::optional<QByteArray>> PrintDispatcher::fetchTicket(PrintRecord record)
{
    QPointer<PrintDispatcher> self(this);
    const BackendApi &backend = m_backend;
    const bool automatic = record.kind == PrintRecord::Kind::Automatic;
    const auto answer = co_await backend.ticketPdf(record.printingId);
    if (!self)
        co_return std::nullopt;

    QString failure;
    if (!answer.isOk()) {
        failure = answer.failure().description();
        logger->error(u"Connection error: "_s + failure);
    } else if (answer->status != 200) {
        const auto body = answer->textForLog();
        if (!body.isOk()) {
            failure = body.failure().description();
            logger->error(u"Connection error: "_s + failure);
        } else {
            failure = u"Error "_s + QString::number(answer->status);
            logger->warning(u"Error "_s + QString::number(answer->status) + u". Error message: "_s +
                            body.value());
        }
    }
    if (failure.isEmpty())
        co_return std::optional<QByteArray>(answer->body);

    record.state = automatic ? PrintRecord::State::DownloadFailed : PrintRecord::State::Failed;
    record.lastError = failure;
    if (automatic && record.id != 0)
        m_automatic[{record.displayId, record.printingId}].failedDownload = record;
    else if (automatic)
        m_automatic.remove({record.displayId, record.printingId});
    if (record.id != 0)
        co_await save(record);
    co_return std::nullopt;
}

QCoro::Task<> PrintDispatcher::attempt(qint64 recordId)
{
    QPointer<PrintDispatcher> self(this);
    PrintingService &printing = m_printing;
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
    PrintRecord record = active->record;
    record.printerUrl = *printer;
    record.state = PrintRecord::State::Submitting;
    record.jobId = 0;
    ++record.attempts;
    // On the disk before the printing system hears of the job.
    co_await save(record);
    if (!self || !m_active.contains(recordId))
        co_return;
    m_active[recordId].record = record;

    DirectPrintJob job =
        ticketJob(*printer, m_active[recordId].ticket, m_active[recordId].pageSize);
    job.copies = record.copies;
    PrintingService::JobCreated onCreated = [this, self, recordId](int jobId) {
        return onJobCreated(self, recordId, jobId);
    };
    // Started before the wait: no temporary argument lives inside the co_await expression.
    auto submitting = printing.submitJob(std::move(job), std::move(onCreated));
    const auto submitted = co_await std::move(submitting);
    if (!self || !m_active.contains(recordId))
        co_return;
    Active &current = m_active[recordId];
    current.busy = false;
    if (!submitted.isOk()) {
        current.record.jobId = 0;
        scheduleRetry(recordId, submitted.failure().description());
        co_return;
    }
    current.record.jobId = submitted.value();
    current.record.state = PrintRecord::State::Queued;
    current.record.lastError.clear();
    PrintRecord queued = current.record;
    co_await save(queued);
    if (!self)
        co_return;
    watch(recordId);
}

QCoro::Task<> PrintDispatcher::onJobCreated(const QPointer<PrintDispatcher> &self, qint64 recordId,
                                            int jobId)
{
    if (!self || !m_active.contains(recordId))
        co_return;
    PrintRecord &record = m_active[recordId].record;
    record.jobId = jobId;
    record.state = PrintRecord::State::Sending;
    PrintRecord copy = record;
    co_await save(copy);
}

QCoro::Task<> PrintDispatcher::resumeSending(qint64 recordId)
{
    QPointer<PrintDispatcher> self(this);
    PrintingService &printing = m_printing;
    const int jobId = m_active[recordId].record.jobId;
    const auto state = co_await printing.jobState(jobId);
    if (!self || !m_active.contains(recordId))
        co_return;
    // The document reached the printing system when the job has started or ended well.
    const bool documentArrived = !state.isOk() || state.value() == PrintJobState::Processing ||
                                 state.value() == PrintJobState::Completed;
    if (documentArrived) {
        PrintRecord &record = m_active[recordId].record;
        record.state = PrintRecord::State::Queued;
        PrintRecord copy = record;
        co_await save(copy);
        if (!self)
            co_return;
        watch(recordId);
        co_return;
    }
    const PrintRecord record = m_active[recordId].record;
    if (state.value() == PrintJobState::Queued) {
        // Possibly without its document: replace it by a complete one, unless it cannot be
        // cancelled; then it is followed as it is.
        const auto cancelled = co_await printing.cancelJob(jobId);
        if (!self || !m_active.contains(recordId))
            co_return;
        if (!cancelled.isOk()) {
            logger->warning(u"Job "_s + QString::number(jobId) + u" of "_s + ticketName(record) +
                            u" cannot be replaced ("_s + cancelled.failure().description() +
                            u"); it is followed as it is"_s);
            watch(recordId);
            co_return;
        }
    }
    logger->warning(u"The program stopped while sending "_s + ticketName(record) +
                    u" to printer "_s + record.printerUrl + u" as job "_s + QString::number(jobId) +
                    u"; the job is replaced by a new one"_s);
    attempt(recordId);
}

QCoro::Task<> PrintDispatcher::watch(qint64 recordId)
{
    QPointer<PrintDispatcher> self(this);
    PrintingService &printing = m_printing;
    if (!m_active.contains(recordId) || m_active[recordId].busy)
        co_return;
    m_active[recordId].busy = true;
    const int jobId = m_active[recordId].record.jobId;
    QElapsedTimer watching;
    watching.start();
    bool toldUnanswered = false;
    while (true) {
        const auto state = co_await printing.jobState(jobId);
        if (!self || !m_active.contains(recordId))
            co_return;
        // A printing system that cannot answer for a moment is asked again later; past the
        // first minutes that is said once.
        if (!state.isOk() && !toldUnanswered &&
            std::chrono::milliseconds(watching.elapsed()) >= m_timings.fastWatchPeriod) {
            toldUnanswered = true;
            const PrintRecord &record = m_active[recordId].record;
            logger->error(u"Connection error: "_s + state.failure().description() + u"; job "_s +
                          QString::number(jobId) + u" of "_s + ticketName(record) +
                          u" is asked about again every "_s +
                          QString::number(double(m_timings.slowWatchInterval.count()) / 1000.0) +
                          u" s"_s);
        }
        if (state.isOk()) {
            const PrintRecord &record = m_active[recordId].record;
            switch (state.value()) {
            case PrintJobState::Completed:
                settle(recordId, PrintRecord::State::Printed, QString());
                co_return;
            case PrintJobState::Cancelled:
                logger->warning(u"Job "_s + QString::number(jobId) + u" of "_s +
                                ticketName(record) + u" was cancelled at printer "_s +
                                record.printerUrl + u"; it is not printed again"_s);
                settle(recordId, PrintRecord::State::Cancelled, u"cancelled at the printer"_s);
                co_return;
            case PrintJobState::Unknown:
                logger->warning(u"Printer "_s + record.printerUrl + u" no longer knows job "_s +
                                QString::number(jobId) + u" of "_s + ticketName(record) +
                                u"; it is counted as printed"_s);
                settle(recordId, PrintRecord::State::Printed, u"job no longer known"_s);
                co_return;
            case PrintJobState::Aborted:
                m_active[recordId].busy = false;
                scheduleRetry(recordId, u"job "_s + QString::number(jobId) +
                                            u" was aborted by printer "_s + record.printerUrl);
                co_return;
            case PrintJobState::Queued:
            case PrintJobState::Processing:
                break;
            }
        }
        const bool early =
            std::chrono::milliseconds(watching.elapsed()) < m_timings.fastWatchPeriod;
        co_await QCoro::sleepFor(early ? m_timings.fastWatchInterval : m_timings.slowWatchInterval);
        if (!self || !m_active.contains(recordId))
            co_return;
    }
}

void PrintDispatcher::scheduleRetry(qint64 recordId, const QString &why)
{
    auto active = m_active.find(recordId);
    if (active == m_active.end())
        return;
    PrintRecord &record = active->record;
    const qint64 age = record.createdAt.msecsTo(now());
    if (age >= qint64(m_timings.giveUpAfter.count())) {
        logger->error(u"Connection error: "_s + why + u"; "_s + ticketName(record) +
                      u" is given up"_s);
        settle(recordId, PrintRecord::State::Failed, why);
        return;
    }
    const qsizetype step = std::min<qsizetype>(active->retries, m_timings.retryDelays.size() - 1);
    const std::chrono::milliseconds delay = m_timings.retryDelays.value(step);
    ++active->retries;
    record.state = PrintRecord::State::Retrying;
    record.lastError = why;
    record.nextAttemptAt = now().addMSecs(delay.count());
    logger->error(u"Connection error: "_s + why + u"; "_s + ticketName(record) +
                  u" is tried again in "_s + QString::number(double(delay.count()) / 1000.0) +
                  u" s"_s);
    active->retryTimer->start(delay);
    PrintRecord copy = record;
    save(copy);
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
    save(record);
    // The bytes are only kept until the ticket has printed; dropped after the state is written
    // (the journal's thread keeps the order), so a crash in between still knows it printed.
    if (state == PrintRecord::State::Printed)
        onJournal([recordId](PrintJournal &journal) { return journal.dropTicket(recordId); });
}

} // namespace quelmora
