#include "printing/windows/win_printing_service.h"

#include "printing/job_watch.h"
#include "printing/pdf_printer_renderer.h"
#include "printing/spooler_status.h"
#include "printing/windows/win_spooler.h"

#include <QCoro/QCoroFuture>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

using namespace Qt::StringLiterals;

namespace quelmora {

// One document on its way to a printer. Made, begun, rendered and abandoned on the render
// thread.
struct RenderRun
{
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<PdfPrinterRenderer> renderer;

    void release()
    {
        renderer.reset();
        printer.reset();
    }
};

namespace {

constexpr int maximumWorkerThreads = 4;
// How long a new job may take to show in its printer's queue after the document was opened.
constexpr int jobListingAttempts = 20;
constexpr unsigned long jobListingPauseMs = 50;

// Loads the document, opens it on the printer (the spooler creates the job) and finds the new
// job's id in the printer's queue.
Result<int, PrintFailure> beginRun(const std::shared_ptr<RenderRun> &run, QString printerName,
                                   QString jobName, PagePlacement::Rule placement, int copies,
                                   QByteArray pdf)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return PrintFailure(u"the printer %1 is not installed"_s.arg(printerName));
    run->printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    run->printer->setDocName(jobName);
    run->printer->setCopyCount(copies);
    run->renderer = std::make_unique<PdfPrinterRenderer>(*run->printer, placement);
    if (auto loaded = run->renderer->load(pdf); !loaded.isOk()) {
        run->release();
        return loaded.failure();
    }

    const auto before = WinSpooler::jobsOf(printerName, jobName);
    if (!before.isOk()) {
        run->release();
        return before.failure();
    }
    if (auto begun = run->renderer->begin(); !begun.isOk()) {
        run->release();
        return begun.failure();
    }
    const QSet<int> earlier(before.value().cbegin(), before.value().cend());
    for (int attempt = 0; attempt < jobListingAttempts; ++attempt) {
        const auto after = WinSpooler::jobsOf(printerName, jobName);
        if (after.isOk()) {
            int newest = -1;
            for (int id : after.value()) {
                if (!earlier.contains(id))
                    newest = std::max(newest, id);
            }
            if (newest > 0)
                return newest;
        }
        QThread::msleep(jobListingPauseMs);
    }
    // Without its id the job could be neither followed nor told from a later one: it goes
    // before any page is sent, and the print fails as not handed over.
    run->renderer->abort();
    run->release();
    return PrintFailure(
        u"the new job does not show in the queue of the printer %1"_s.arg(printerName));
}

// Sends every page and closes the document; on failure the job is deleted with it.
Result<bool, PrintFailure> finishRun(const std::shared_ptr<RenderRun> &run)
{
    auto rendered = run->renderer->renderPages();
    run->release();
    return rendered;
}

// Closes a document without its pages: the spooler deletes its job.
void abandonRun(const std::shared_ptr<RenderRun> &run)
{
    if (run->renderer)
        run->renderer->abort();
    run->release();
}

} // namespace

WinPrintingService::WinPrintingService()
{
    m_workers.setMaxThreadCount(maximumWorkerThreads);
    m_renderer.setMaxThreadCount(1);
    m_renderer.setExpiryTimeout(-1);
}

// The documents still open are abandoned on the render thread, which they belong to; the
// pool's end waits for that.
WinPrintingService::~WinPrintingService()
{
    for (const std::shared_ptr<RenderRun> &run : std::as_const(m_runs))
        m_renderer.start([run] { abandonRun(run); });
    m_runs.clear();
}

QCoro::Task<Result<QList<PrinterEntry>, PrintFailure>> WinPrintingService::listPrinters()
{
    co_return co_await QtConcurrent::run(&m_workers, &WinSpooler::listPrinters);
}

QCoro::Task<Result<PrinterStatus, PrintFailure>>
WinPrintingService::printerStatus(QString printerUrl)
{
    const auto bits = co_await QtConcurrent::run(&m_workers, &WinSpooler::printerBits, printerUrl);
    if (!bits.isOk())
        co_return bits.failure();
    co_return SpoolerStatus::printerStatus(bits.value().status, bits.value().attributes);
}

QCoro::Task<Result<std::optional<PageFormat>, PrintFailure>>
WinPrintingService::defaultPaper(QString printerUrl)
{
    co_return co_await QtConcurrent::run(&m_workers, &WinSpooler::defaultPaper, printerUrl);
}

QCoro::Task<Result<bool, PrintFailure>> WinPrintingService::directPrint(DirectPrintJob job)
{
    const std::weak_ptr<KnownJobs> alive = m_jobs;
    return printAndWatch(*this, std::move(job),
                         JobWatchPace::forDirectPrint(m_jobPollInterval, m_jobWatchLimit),
                         [alive] { return !alive.expired(); });
}

QCoro::Task<Result<int, PrintFailure>> WinPrintingService::createJob(DirectPrintJob job)
{
    const std::weak_ptr<KnownJobs> alive = m_jobs;
    std::optional<PageFormat> paper;
    if (job.dynamicLayout) {
        auto asking = defaultPaper(job.printerUrl);
        const auto asked = co_await std::move(asking);
        if (alive.expired())
            co_return serviceEnded();
        if (asked.isOk())
            paper = asked.value();
    }
    const DocumentProducer producer = std::exchange(job.producer, nullptr);
    auto producing = producer(paper.value_or(job.pageFormat));
    auto document = co_await std::move(producing);
    if (alive.expired())
        co_return serviceEnded();
    if (!document.isOk())
        co_return document.failure();

    auto run = std::make_shared<RenderRun>();
    // A ticket of a known page size prints at its own size; anything else (the test page) is
    // fitted to the paper.
    const PagePlacement::Rule placement =
        job.documentPageSize ? PagePlacement::Rule::OwnSize : PagePlacement::Rule::FitToPaper;
    auto begun = co_await QtConcurrent::run(&m_renderer, &beginRun, run, job.printerUrl,
                                            job.jobName, placement, job.copies, document.value());
    // A service gone meanwhile takes its render thread with it: the run, released here,
    // abandons its open document and the spooler deletes the job.
    if (alive.expired())
        co_return serviceEnded();
    if (!begun.isOk())
        co_return begun.failure();
    const int jobId = begun.value();
    m_jobs->insert(jobId, KnownJob{job.printerUrl, std::nullopt});
    m_runs.insert(jobId, std::move(run));
    co_return jobId;
}

QCoro::Task<Result<void, PrintFailure>> WinPrintingService::sendDocument(int jobId)
{
    const std::shared_ptr<RenderRun> run = m_runs.take(jobId);
    if (!run)
        co_return PrintFailure(u"job %1 has no document waiting to be sent"_s.arg(jobId));
    const std::weak_ptr<KnownJobs> alive = m_jobs;
    auto finished = co_await QtConcurrent::run(&m_renderer, &finishRun, run);
    if (alive.expired())
        co_return serviceEnded();
    if (!finished.isOk())
        co_return finished.failure();
    co_return Result<void, PrintFailure>();
}

QCoro::Task<Result<QString, PrintFailure>> WinPrintingService::printerOf(int jobId)
{
    if (const auto known = m_jobs->constFind(jobId); known != m_jobs->cend())
        co_return known->printer;
    // A job of an earlier run: its printer is whichever lists it now.
    const std::weak_ptr<KnownJobs> alive = m_jobs;
    const auto found = co_await QtConcurrent::run(&m_workers, &WinSpooler::printerOfJob, jobId);
    if (!found.isOk())
        co_return found.failure();
    if (!found.value())
        co_return QString();
    if (const auto jobs = alive.lock())
        jobs->insert(jobId, KnownJob{*found.value(), std::nullopt});
    co_return *found.value();
}

QCoro::Task<Result<JobStatus, PrintFailure>> WinPrintingService::jobStatus(int jobId)
{
    const std::weak_ptr<KnownJobs> alive = m_jobs;
    const auto printer = co_await printerOf(jobId);
    if (!printer.isOk())
        co_return printer.failure();
    if (printer.value().isEmpty())
        co_return JobStatus{};
    const auto status =
        co_await QtConcurrent::run(&m_workers, &WinSpooler::jobStatus, printer.value(), jobId);
    if (!status.isOk())
        co_return status.failure();
    const auto jobs = alive.lock();
    if (!jobs)
        co_return serviceEnded();
    KnownJob &known = (*jobs)[jobId];
    if (!status.value())
        co_return JobStatus{SpoolerStatus::vanishedJobState(known.lastStatus), {}, {}};
    known.lastStatus = status.value();
    co_return SpoolerStatus::jobStatus(*status.value());
}

QCoro::Task<Result<bool, PrintFailure>> WinPrintingService::cancelJob(int jobId)
{
    // A document not sent yet: abandoning it deletes its job, empty.
    if (const std::shared_ptr<RenderRun> run = m_runs.take(jobId)) {
        co_await QtConcurrent::run(&m_renderer, &abandonRun, run);
        co_return true;
    }
    const auto printer = co_await printerOf(jobId);
    if (!printer.isOk())
        co_return printer.failure();
    if (printer.value().isEmpty())
        co_return PrintFailure(u"job %1 is in no printer's queue"_s.arg(jobId));
    co_return co_await QtConcurrent::run(&m_workers, &WinSpooler::cancelJob, printer.value(),
                                         jobId);
}

} // namespace quelmora
