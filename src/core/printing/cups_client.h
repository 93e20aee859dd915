#pragma once

#include "common/result.h"
#include "printing/media_sizes.h"
#include "printing/page_format.h"
#include "printing/print_failure.h"
#include "printing/print_job_state.h"
#include "printing/printer_entry.h"
#include "printing/printer_status.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quelmora {

// The blocking libcups calls of the printing service. Each call may take as long as the
// scheduler makes it, so they run on worker threads only; libcups keeps its connection and its
// last error per thread, so calls on different threads do not disturb each other. Failures
// carry CUPS's own error text.
//
// A printer's url is its queue name, followed by "/" and the instance name for an instance
// defined in lpoptions: the name stays the same from one run to the next and is what CUPS
// takes back for printing.
class CupsClient
{
public:
    CupsClient() = delete;

    // Every queue and instance, in CUPS's order (by name).
    [[nodiscard]] static Result<QList<PrinterEntry>, PrintFailure> listPrinters();

    // What printerStatus() yields: the status, and when the queue's configuration (its
    // defaults, its driver) last changed, in seconds since the epoch on the scheduler's clock.
    struct QueueStatus
    {
        PrinterStatus status;
        std::optional<qint64> configChangedAt;
    };

    // The queue's state, reasons and whether it accepts jobs; an instance reports its queue's.
    [[nodiscard]] static Result<QueueStatus, PrintFailure> printerStatus(const QString &printerUrl);

    // What a printer's jobs are made with: the options lp applies (the queue's defaults, then
    // the user's and the instance's choices from lpoptions) and the default paper.
    using JobOptions = QList<std::pair<QByteArray, QByteArray>>;
    struct QueueSettings
    {
        JobOptions options;
        // Nothing when CUPS reports no default media for the printer.
        std::optional<PageFormat> defaultPaper;
        // The sizes the printer takes (media-supported, media-size-supported).
        MediaSizes mediaSizes;
    };

    // Asks the scheduler for the printer's settings (two requests).
    [[nodiscard]] static Result<QueueSettings, PrintFailure>
    queueSettings(const QString &printerUrl);

    // Creates a job on the queue with the given options and yields its id; its document follows
    // with sendDocument(). One request.
    [[nodiscard]] static Result<int, PrintFailure>
    createJob(const QString &printerUrl, const QString &jobName, const JobOptions &options);
    // Sends pdf unchanged as the job's one application/pdf document. On failure the job is
    // cancelled, so that it never prints half a document.
    [[nodiscard]] static Result<bool, PrintFailure> sendDocument(const QString &printerUrl,
                                                                 int jobId, const QString &jobName,
                                                                 const QByteArray &pdf);

    // The job's job-state, job-state-reasons and job-printer-state-message; a job the
    // scheduler no longer knows is Unknown. One request.
    [[nodiscard]] static Result<JobStatus, PrintFailure> jobStatus(int jobId);
    [[nodiscard]] static Result<bool, PrintFailure> cancelJob(int jobId);
};

} // namespace quelmora
