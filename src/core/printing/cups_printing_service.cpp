#include "printing/cups_printing_service.h"

#include "printing/cups_client.h"
#include "printing/job_watch.h"
#include "printing/paper_placement.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// Enough for several prints and a listing at once; more calls wait for a free thread.
constexpr int maximumWorkerThreads = 4;

// The queue's options, then how the job's document goes on the paper and how many copies of it
// are made.
CupsClient::JobOptions jobOptionsFor(const DirectPrintJob &job,
                                     const CupsClient::QueueSettings &settings)
{
    CupsClient::JobOptions options = settings.options;
    const PaperPlacement placement = PaperPlacement::forDocument(
        job.documentPageSize, settings.mediaSizes, settings.defaultPaper);
    // Without a chosen medium, the paper options of the queue stay in force.
    if (!placement.media.isEmpty()) {
        // The paper asked for replaces any paper that the queue's own options name.
        options.removeIf([](const std::pair<QByteArray, QByteArray> &option) {
            // Paper can be named by IPP attributes or by PPD options, so both kinds go: a PageSize
            // left from lpoptions could contradict the new media.
            return option.first == "media" || option.first == "media-col" ||
                   option.first == "PageSize" || option.first == "PageRegion";
        });
        options.emplaceBack("media", placement.media);
    }
    options.emplaceBack("print-scaling", placement.scaleToFit ? "fit" : "none");
    // Three copies add copies=3; a count of one adds no option.
    if (job.copies > 1)
        options.emplaceBack("copies", QByteArray::number(job.copies));
    return options;
}

} // namespace

CupsPrintingService::CupsPrintingService()
{
    m_workers.setMaxThreadCount(maximumWorkerThreads);
}

// Waits for the calls already running; the pool's threads end with it.
CupsPrintingService::~CupsPrintingService() = default;

QCoro::Task<Result<QList<PrinterEntry>, PrintFailure>> CupsPrintingService::listPrinters()
{
    co_return co_await QtConcurrent::run(&m_workers, &CupsClient::listPrinters);
}

QCoro::Task<Result<PrinterStatus, PrintFailure>>
CupsPrintingService::printerStatus(QString printerUrl)
{
    // Taken before the wait, because reading m_settings afterwards would go through a service that
    // may be destroyed.
    const std::weak_ptr<QueueSettingsCache> cache = m_settings;
    const auto answer =
        co_await QtConcurrent::run(&m_workers, &CupsClient::printerStatus, printerUrl);
    if (!answer.isOk())
        co_return answer.failure();
    const auto settings = cache.lock();
    // An answer without a change time leaves the kept settings as they are.
    if (settings && answer.value().configChangedAt)
        settings->noteConfigChange(printerUrl, *answer.value().configChangedAt);
    co_return answer.value().status;
}

// Goes through settingsOf() like submitJob(), so asking for the paper first can spare the print
// its lookup.
QCoro::Task<Result<std::optional<PageFormat>, PrintFailure>>
CupsPrintingService::defaultPaper(QString printerUrl)
{
    const auto settings = co_await settingsOf(printerUrl);
    if (!settings.isOk())
        co_return settings.failure();
    co_return settings.value().defaultPaper;
}

QCoro::Task<Result<CupsClient::QueueSettings, PrintFailure>>
CupsPrintingService::settingsOf(QString printerUrl)
{
    // The entry is copied out, so a later forget() or store() does not affect the caller.
    if (const CupsClient::QueueSettings *known = m_settings->find(printerUrl))
        co_return *known;
    ++m_settingsLookups;
    // Stamped before the request: if the lookup starts at 100, the queue changes at 102 and the
    // answer comes at 105, the change still counts as newer than the settings.
    const qint64 lookedUpAt = QDateTime::currentSecsSinceEpoch();
    const std::weak_ptr<QueueSettingsCache> cache = m_settings;
    auto settings = co_await QtConcurrent::run(&m_workers, &CupsClient::queueSettings, printerUrl);
    // A failed lookup is not kept, so the next call asks the scheduler again.
    if (const auto kept = cache.lock(); kept && settings.isOk())
        kept->store(printerUrl, settings.value(), lookedUpAt);
    co_return settings;
}

QCoro::Task<Result<bool, PrintFailure>> CupsPrintingService::directPrint(DirectPrintJob job)
{
    const std::weak_ptr<QueueSettingsCache> alive = m_settings;
    return printAndWatch(*this, std::move(job),
                         JobWatchPace::forDirectPrint(m_jobPollInterval, m_jobWatchLimit),
                         [alive] { return !alive.expired(); });
}

QCoro::Task<Result<int, PrintFailure>> CupsPrintingService::createJob(DirectPrintJob job)
{
    // Each step resumes from a worker's answer; the service may be gone by then.
    const std::weak_ptr<QueueSettingsCache> alive = m_settings;
    const auto settings = co_await settingsOf(job.printerUrl);
    if (alive.expired())
        co_return serviceEnded();
    if (!settings.isOk())
        co_return settings.failure();
    auto document = co_await produceDocument(job, settings.value().defaultPaper);
    if (alive.expired())
        co_return serviceEnded();
    if (!document.isOk())
        co_return document.failure();

    const CupsClient::JobOptions options = jobOptionsFor(job, settings.value());
    auto created = co_await QtConcurrent::run(&m_workers, &CupsClient::createJob, job.printerUrl,
                                              job.jobName, options);
    if (alive.expired())
        co_return serviceEnded();
    if (!created.isOk()) {
        // Whatever made the scheduler refuse may have changed the printer too.
        m_settings->forget(job.printerUrl);
        co_return created.failure();
    }
    m_documents.insert(created.value(),
                       KeptDocument{job.printerUrl, job.jobName, std::move(document).value()});
    co_return created.value();
}

QCoro::Task<Result<void, PrintFailure>> CupsPrintingService::sendDocument(int jobId)
{
    // Taken out first: a second sending of the same job finds nothing to send.
    const auto kept = m_documents.constFind(jobId);
    if (kept == m_documents.cend())
        co_return PrintFailure(u"job %1 has no document waiting to be sent"_s.arg(jobId));
    const KeptDocument document = *kept;
    m_documents.erase(kept);

    const std::weak_ptr<QueueSettingsCache> alive = m_settings;
    auto sent =
        co_await QtConcurrent::run(&m_workers, &CupsClient::sendDocument, document.printerUrl,
                                   jobId, document.jobName, document.pdf);
    if (alive.expired())
        co_return serviceEnded();
    if (!sent.isOk()) {
        m_settings->forget(document.printerUrl);
        co_return sent.failure();
    }
    co_return Result<void, PrintFailure>();
}

QCoro::Task<Result<JobStatus, PrintFailure>> CupsPrintingService::jobStatus(int jobId)
{
    co_return co_await QtConcurrent::run(&m_workers, &CupsClient::jobStatus, jobId);
}

QCoro::Task<Result<bool, PrintFailure>> CupsPrintingService::cancelJob(int jobId)
{
    m_documents.remove(jobId);
    co_return co_await QtConcurrent::run(&m_workers, &CupsClient::cancelJob, jobId);
}

QCoro::Task<Result<QByteArray, PrintFailure>>
CupsPrintingService::produceDocument(DirectPrintJob &job, std::optional<PageFormat> defaultPaper)
{
    const PageFormat format = job.dynamicLayout && defaultPaper ? *defaultPaper : job.pageFormat;
    // The producer may hold the document: let it go with this step rather than pin it while
    // the job is watched.
    const DocumentProducer producer = std::exchange(job.producer, nullptr);
    // The producer must stay in this frame until its task ends: a coroutine lambda reads its
    // captures from the function object, not from its own frame.
    co_return co_await producer(format);
}

} // namespace quelmora
