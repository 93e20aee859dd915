#pragma once

#include "printing/printing_service.h"

#include <QHash>
#include <QThreadPool>

#include <chrono>
#include <memory>

namespace quelmora {

struct RenderRun;

// The printing service on Windows' print spooler. The spooler cannot be handed a PDF as it is,
// so each page is rendered with Qt PDF onto a QPrinter of the chosen printer (paper placed as
// a ticket at its own size or as the test page fitted, see PdfPrinterRenderer); the spooler's
// API lists the printers and follows the jobs.
//
// What Windows cannot tell as CUPS can:
// - The job id: Qt's print engine opens the document (StartDoc, which creates the job) without
//   handing out the id it gets. The new job is found in the printer's queue instead, as the one
//   named like the document, submitted by this user, that was not there before the document
//   was opened; documents are opened one at a time so that two of this program's jobs are
//   never confused. A job that cannot be found is abandoned before any page is sent.
// - A finished job: the spooler drops printed and deleted jobs alike from its list and keeps
//   no history, so a job that vanishes is judged by its last status seen (SpoolerStatus).
// - Why a printer stopped: only status bits, no words of the driver's own; a paused printer
//   still accepts jobs.
// A job is made by opening its document on the printer (createJob: the spooler creates the job,
// empty) and printed by rendering its pages and closing the document (sendDocument); the open
// document is kept in between, and cancelJob() abandons it, which deletes the empty job.
class WinPrintingService final : public PrintingService
{
public:
    WinPrintingService();
    ~WinPrintingService() override;

    void setJobPollInterval(std::chrono::milliseconds interval) { m_jobPollInterval = interval; }
    void setJobWatchLimit(std::chrono::milliseconds limit) { m_jobWatchLimit = limit; }

    [[nodiscard]] QCoro::Task<Result<QList<PrinterEntry>, PrintFailure>> listPrinters() override;
    [[nodiscard]] QCoro::Task<Result<PrinterStatus, PrintFailure>>
    printerStatus(QString printerUrl) override;
    [[nodiscard]] QCoro::Task<Result<std::optional<PageFormat>, PrintFailure>>
    defaultPaper(QString printerUrl) override;
    [[nodiscard]] QCoro::Task<Result<bool, PrintFailure>> directPrint(DirectPrintJob job) override;
    [[nodiscard]] QCoro::Task<Result<int, PrintFailure>> createJob(DirectPrintJob job) override;
    [[nodiscard]] QCoro::Task<Result<void, PrintFailure>> sendDocument(int jobId) override;
    [[nodiscard]] QCoro::Task<Result<JobStatus, PrintFailure>> jobStatus(int jobId) override;
    [[nodiscard]] QCoro::Task<Result<bool, PrintFailure>> cancelJob(int jobId) override;

private:
    // The jobs this run has followed: their printer, and their last status seen while the
    // spooler still listed them.
    struct KnownJob
    {
        QString printer;
        std::optional<quint32> lastStatus;
    };
    using KnownJobs = QHash<int, KnownJob>;

    [[nodiscard]] QCoro::Task<Result<QString, PrintFailure>> printerOf(int jobId);

    // Listings, states and cancellations, several at once.
    QThreadPool m_workers;
    // Rendering, one document at a time, always on the same thread: the printer's painter and
    // Qt PDF's document are made and used there.
    QThreadPool m_renderer;
    std::chrono::milliseconds m_jobPollInterval{500};
    std::chrono::milliseconds m_jobWatchLimit{std::chrono::minutes(10)};
    // Shared weakly with the calls in flight: an answer that arrives after the service has gone
    // finds it expired and touches nothing else.
    std::shared_ptr<KnownJobs> m_jobs = std::make_shared<KnownJobs>();
    // The documents opened by createJob() and not yet sent, by job id.
    QHash<int, std::shared_ptr<RenderRun>> m_runs;
};

} // namespace quelmora
