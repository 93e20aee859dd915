#pragma once

#include "common/result.h"
#include "printing/direct_print_job.h"
#include "printing/page_format.h"
#include "printing/print_failure.h"
#include "printing/print_job_state.h"
#include "printing/printer_entry.h"
#include "printing/printer_status.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

namespace quelmora {

// The computer's printers: listing them and printing a document on one without a dialog.
// Several prints may be in progress at once. The service must outlive the tasks it returns.
class PrintingService
{
public:
    virtual ~PrintingService() = default;

    // The printers in the service's own order; a printer without a name of its own is named by
    // its url.
    [[nodiscard]] virtual QCoro::Task<Result<QList<PrinterEntry>, PrintFailure>> listPrinters() = 0;

    // The printer's state and its reasons as the printing system reports them now.
    [[nodiscard]] virtual QCoro::Task<Result<PrinterStatus, PrintFailure>>
    printerStatus(QString printerUrl) = 0;

    // The size and printable area of the paper the printer uses by default; nothing when the
    // printing system names none.
    [[nodiscard]] virtual QCoro::Task<Result<std::optional<PageFormat>, PrintFailure>>
    defaultPaper(QString printerUrl) = 0;

    // Prints the producer's document on job.printerUrl and waits for the job to end: yields
    // whether it finished printed (true) or was cancelled or aborted (false); fails with the
    // service's error text when the job could not be handed over.
    [[nodiscard]] virtual QCoro::Task<Result<bool, PrintFailure>>
    directPrint(DirectPrintJob job) = 0;

    // Called with a new job's id as soon as the printing system has created the job and before
    // the document is sent; the submission goes on once the returned task has finished.
    using JobCreated = std::function<QCoro::Task<>(int jobId)>;

    // Hands the producer's document to job.printerUrl without waiting for the job to end and
    // yields the job's id. When sending the document fails after the job was created, the job
    // is cancelled before the failure is reported.
    [[nodiscard]] virtual QCoro::Task<Result<int, PrintFailure>>
    submitJob(DirectPrintJob job, JobCreated onCreated) = 0;

    // The state of a job this service submitted, in this run or an earlier one.
    [[nodiscard]] virtual QCoro::Task<Result<PrintJobState, PrintFailure>> jobState(int jobId) = 0;

    // Cancels a job that has not ended.
    [[nodiscard]] virtual QCoro::Task<Result<bool, PrintFailure>> cancelJob(int jobId) = 0;

protected:
    PrintingService() = default;
    PrintingService(const PrintingService &) = default;
    PrintingService &operator=(const PrintingService &) = default;
};

} // namespace quelmora
