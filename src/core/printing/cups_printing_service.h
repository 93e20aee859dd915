#pragma once

#include "printing/printing_service.h"

#include <QThreadPool>

#include <chrono>

namespace quelmora {

// The printing service on CUPS. Every blocking libcups call runs on a small pool of worker
// threads of its own and is awaited, so the user-interface thread never waits on the
// scheduler and several prints proceed at once.
//
// A direct print asks the producer for the document laid out for the printer's default paper
// (the proposed format when CUPS names none), hands the PDF bytes to CUPS unchanged, scaled to
// fit that paper, and then asks the scheduler for the job's state every poll interval until it
// completes (printed), is cancelled or aborted (not printed), or disappears (not printed).
//
// A job that does not end (its queue is paused, its printer off) is watched for the watch
// limit at most; the print then ends as not printed while the job stays in its queue and
// prints when the queue resumes. While watching, the print holds no thread and no document:
// only a timer and the job's id.
class CupsPrintingService final : public PrintingService
{
public:
    CupsPrintingService();
    ~CupsPrintingService() override;

    void setJobPollInterval(std::chrono::milliseconds interval) { m_jobPollInterval = interval; }
    void setJobWatchLimit(std::chrono::milliseconds limit) { m_jobWatchLimit = limit; }

    [[nodiscard]] QCoro::Task<Result<QList<PrinterEntry>, PrintFailure>> listPrinters() override;
    [[nodiscard]] QCoro::Task<Result<PrinterStatus, PrintFailure>>
    printerStatus(QString printerUrl) override;
    [[nodiscard]] QCoro::Task<Result<std::optional<PageFormat>, PrintFailure>>
    defaultPaper(QString printerUrl) override;
    [[nodiscard]] QCoro::Task<Result<bool, PrintFailure>> directPrint(DirectPrintJob job) override;
    [[nodiscard]] QCoro::Task<Result<int, PrintFailure>> submitJob(DirectPrintJob job,
                                                                   JobCreated onCreated) override;
    [[nodiscard]] QCoro::Task<Result<PrintJobState, PrintFailure>> jobState(int jobId) override;
    [[nodiscard]] QCoro::Task<Result<bool, PrintFailure>> cancelJob(int jobId) override;

private:
    [[nodiscard]] QCoro::Task<Result<QByteArray, PrintFailure>>
    produceDocument(DirectPrintJob &job);
    [[nodiscard]] QCoro::Task<bool> watchJob(int jobId);

    QThreadPool m_workers;
    std::chrono::milliseconds m_jobPollInterval{500};
    std::chrono::milliseconds m_jobWatchLimit{std::chrono::minutes(10)};
};

} // namespace quelmora
