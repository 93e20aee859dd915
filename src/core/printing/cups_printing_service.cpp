#include "printing/cups_printing_service.h"

#include "printing/cups_client.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace quelmora {

namespace {

// Enough for several prints and a listing at once; more calls wait for a free thread.
constexpr int maximumWorkerThreads = 4;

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
    co_return co_await QtConcurrent::run(&m_workers, &CupsClient::printerStatus, printerUrl);
}

QCoro::Task<Result<std::optional<PageFormat>, PrintFailure>>
CupsPrintingService::defaultPaper(QString printerUrl)
{
    co_return co_await QtConcurrent::run(&m_workers, &CupsClient::defaultPaper, printerUrl);
}

QCoro::Task<Result<bool, PrintFailure>> CupsPrintingService::directPrint(DirectPrintJob job)
{
    // Started before the wait: no temporary argument lives inside the co_await expression.
    auto submitting = submitJob(std::move(job), JobCreated());
    auto submitted = co_await std::move(submitting);
    if (!submitted.isOk())
        co_return submitted.failure();
    co_return co_await watchJob(submitted.value());
}

QCoro::Task<Result<int, PrintFailure>> CupsPrintingService::submitJob(DirectPrintJob job,
                                                                      JobCreated onCreated)
{
    auto document = co_await produceDocument(job);
    if (!document.isOk())
        co_return document.failure();

    auto created =
        co_await QtConcurrent::run(&m_workers, &CupsClient::createJob, job.printerUrl, job.jobName);
    if (!created.isOk())
        co_return created.failure();
    const int jobId = created.value();
    if (onCreated)
        co_await onCreated(jobId);

    auto sent = co_await QtConcurrent::run(&m_workers, &CupsClient::sendDocument, job.printerUrl,
                                           jobId, job.jobName, document.value());
    if (!sent.isOk())
        co_return sent.failure();
    co_return jobId;
}

QCoro::Task<Result<PrintJobState, PrintFailure>> CupsPrintingService::jobState(int jobId)
{
    co_return co_await QtConcurrent::run(&m_workers, &CupsClient::jobState, jobId);
}

QCoro::Task<Result<bool, PrintFailure>> CupsPrintingService::cancelJob(int jobId)
{
    co_return co_await QtConcurrent::run(&m_workers, &CupsClient::cancelJob, jobId);
}

QCoro::Task<Result<QByteArray, PrintFailure>>
CupsPrintingService::produceDocument(DirectPrintJob &job)
{
    PageFormat format = job.pageFormat;
    if (job.dynamicLayout) {
        auto asking = defaultPaper(job.printerUrl);
        auto paper = co_await std::move(asking);
        if (!paper.isOk())
            co_return paper.failure();
        if (paper.value())
            format = *paper.value();
    }
    // The producer may hold the document: let it go with this step rather than pin it while
    // the job is watched.
    const DocumentProducer producer = std::exchange(job.producer, nullptr);
    co_return co_await producer(format);
}

QCoro::Task<bool> CupsPrintingService::watchJob(int jobId)
{
    QElapsedTimer watching;
    watching.start();
    while (true) {
        const auto state = co_await jobState(jobId);
        // A scheduler that cannot answer for a moment is asked again at the next interval.
        if (state.isOk()) {
            switch (state.value()) {
            case PrintJobState::Completed:
                co_return true;
            case PrintJobState::Cancelled:
            case PrintJobState::Aborted:
            case PrintJobState::Unknown:
                co_return false;
            case PrintJobState::Queued:
            case PrintJobState::Processing:
                break;
            }
        }
        if (std::chrono::milliseconds(watching.elapsed()) >= m_jobWatchLimit)
            co_return false;
        co_await QCoro::sleepFor(m_jobPollInterval);
    }
}

} // namespace quelmora
