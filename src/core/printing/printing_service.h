#pragma once

#include "net/result.h"
#include "printing/direct_print_job.h"
#include "printing/print_failure.h"
#include "printing/printer_entry.h"

#include <QCoro/QCoroTask>
#include <QList>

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

    // Prints the producer's document on job.printerUrl and waits for the job to end: yields
    // whether it finished printed (true) or was cancelled or aborted (false); fails with the
    // service's error text when the job could not be handed over.
    [[nodiscard]] virtual QCoro::Task<Result<bool, PrintFailure>>
    directPrint(DirectPrintJob job) = 0;

protected:
    PrintingService() = default;
    PrintingService(const PrintingService &) = default;
    PrintingService &operator=(const PrintingService &) = default;
};

} // namespace quelmora
