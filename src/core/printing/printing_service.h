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

#include <optional>

namespace quelmora {

// The computer's printers: listing them and printing a document on one without a dialog.
// Several prints may be in progress at once. The service must outlive the tasks it returns.
//
// A print is two steps, so that a caller can write the job's id down before the document goes:
// createJob() makes the job (with the document laid out and ready), sendDocument() sends it.
// A crash between the two leaves a job without a document, which the printing system never
// prints; a crash after them leaves a job whose id is known.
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

    // Prints the producer's document on job.printerUrl and waits for the job to end (createJob,
    // sendDocument, then watchJob): yields whether it printed (true) or was cancelled, failed or
    // is still waiting at the watch limit (false); fails with the service's error text when the
    // job could not be handed over, and with serviceEnded() when the service went away first.
    [[nodiscard]] virtual QCoro::Task<Result<bool, PrintFailure>>
    directPrint(DirectPrintJob job) = 0;

    // Asks the producer for the document, creates the job on job.printerUrl and yields its id.
    // The document is kept by the service, ready, until sendDocument() or cancelJob().
    [[nodiscard]] virtual QCoro::Task<Result<int, PrintFailure>> createJob(DirectPrintJob job) = 0;

    // Sends the document of a job that createJob() made in this run. When sending fails the job
    // is cancelled before the failure is reported, so that it never prints half a document.
    [[nodiscard]] virtual QCoro::Task<Result<void, PrintFailure>> sendDocument(int jobId) = 0;

    // The state of a job this service made, in this run or an earlier one.
    [[nodiscard]] virtual QCoro::Task<Result<JobStatus, PrintFailure>> jobStatus(int jobId) = 0;

    // Cancels a job that has not ended (and drops its document if it was not sent).
    [[nodiscard]] virtual QCoro::Task<Result<bool, PrintFailure>> cancelJob(int jobId) = 0;

protected:
    PrintingService() = default;
    PrintingService(const PrintingService &) = default;
    PrintingService &operator=(const PrintingService &) = default;
};

} // namespace quelmora
