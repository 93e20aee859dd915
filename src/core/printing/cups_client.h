#pragma once

#include "net/result.h"
#include "printing/page_format.h"
#include "printing/print_failure.h"
#include "printing/print_job_state.h"
#include "printing/printer_entry.h"
#include "printing/printer_status.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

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

    // The queue's state, reasons and whether it accepts jobs; an instance reports its queue's.
    [[nodiscard]] static Result<PrinterStatus, PrintFailure>
    printerStatus(const QString &printerUrl);

    // The size and printable area of the paper the printer uses by default; nothing when CUPS
    // reports no default media for it.
    [[nodiscard]] static Result<std::optional<PageFormat>, PrintFailure>
    defaultPaper(const QString &printerUrl);

    // Creates a job on the queue, with the queue's own options and scaled to fit the paper,
    // and yields its id; its document follows with sendDocument().
    [[nodiscard]] static Result<int, PrintFailure> createJob(const QString &printerUrl,
                                                             const QString &jobName);
    // Sends pdf unchanged as the job's one application/pdf document. On failure the job is
    // cancelled, so that it never prints half a document.
    [[nodiscard]] static Result<bool, PrintFailure> sendDocument(const QString &printerUrl,
                                                                 int jobId, const QString &jobName,
                                                                 const QByteArray &pdf);

    [[nodiscard]] static Result<PrintJobState, PrintFailure> jobState(int jobId);
    [[nodiscard]] static Result<bool, PrintFailure> cancelJob(int jobId);
};

} // namespace quelmora
