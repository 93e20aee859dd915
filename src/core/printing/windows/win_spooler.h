#pragma once

#include "common/result.h"
#include "printing/page_format.h"
#include "printing/print_failure.h"
#include "printing/printer_entry.h"

#include <QList>
#include <QString>

#include <optional>

namespace quelmora {

// The blocking calls of Windows' print spooler (winspool) that the printing service makes:
// each may wait on a network printer's server, so they run on worker threads only. Failures
// carry the system's own error text.
//
// A printer's url is its printer name as the spooler lists it ("Zebra ZD230", or
// "\\server\share" for a printer connection): it stays the same from one run to the next and
// is what a printer is opened by.
class WinSpooler
{
public:
    WinSpooler() = delete;

    // The local printers and the printer connections of the user, in the spooler's order.
    [[nodiscard]] static Result<QList<PrinterEntry>, PrintFailure> listPrinters();

    // PRINTER_INFO_2's Status and Attributes of the printer.
    struct PrinterBits
    {
        quint32 status = 0;
        quint32 attributes = 0;
    };
    [[nodiscard]] static Result<PrinterBits, PrintFailure> printerBits(const QString &printer);

    // The paper of the user's default settings of the printer, with the printable area its
    // driver reports for it; nothing when the driver names no paper.
    [[nodiscard]] static Result<std::optional<PageFormat>, PrintFailure>
    defaultPaper(const QString &printer);

    // The ids of the jobs in the printer's queue named documentName and submitted by the
    // current user.
    [[nodiscard]] static Result<QList<int>, PrintFailure> jobsOf(const QString &printer,
                                                                 const QString &documentName);

    // A job's JOB_INFO_1 Status bits; nothing when the printer's queue no longer lists it.
    [[nodiscard]] static Result<std::optional<quint32>, PrintFailure>
    jobStatus(const QString &printer, int jobId);

    // The printer whose queue lists the job; nothing when none does. The spooler numbers the
    // jobs of all its printers from one counter, so a job id names one job.
    [[nodiscard]] static Result<std::optional<QString>, PrintFailure> printerOfJob(int jobId);

    // Deletes the job from its printer's queue.
    [[nodiscard]] static Result<bool, PrintFailure> cancelJob(const QString &printer, int jobId);
};

} // namespace quelmora
