/*
 * Stands in front of two printing services and passes each call to one of them, yielding that
 * service's result unchanged. Calls about a printer are routed by its url, calls about a job by
 * its id. Only listing asks both services and merges their answers. The router keeps no record of
 * jobs or printers, just references to the two services, which must outlive it and its tasks.
 */
#include "printing/printing_router.h"

#include "printing/escpos/escpos_address.h"
#include "printing/escpos/escpos_printing_service.h"

namespace quelmora {

PrintingRouter::PrintingRouter(PrintingService &system, EscPosPrintingService &receipts)
    : m_system(system)
    , m_receipts(receipts)
{}

PrintingService &PrintingRouter::forPrinter(const QString &printerUrl) const
{
    // Any url not recognised as ESC/POS, even an empty one, goes to the system's service.
    if (EscPosAddress::isEscPosUrl(printerUrl))
        return m_receipts;
    return m_system;
}

PrintingService &PrintingRouter::forJob(int jobId) const
{
    // The id alone decides, so a job made in an earlier run still finds its service.
    if (EscPosPrintingService::ownsJob(jobId))
        return m_receipts;
    return m_system;
}

QCoro::Task<Result<QList<PrinterEntry>, PrintFailure>> PrintingRouter::listPrinters()
{
    auto listingSystem = m_system.listPrinters();
    Result<QList<PrinterEntry>, PrintFailure> system = co_await std::move(listingSystem);
    auto listingReceipts = m_receipts.listPrinters();
    const Result<QList<PrinterEntry>, PrintFailure> receipts = co_await std::move(listingReceipts);
    // With no receipt printers to add, the system's result stands as it is, its failure included;
    // a failed receipt listing is not reported.
    if (!receipts || receipts.value().isEmpty())
        co_return system;
    // The receipt printers are listed even while the system's printing service is down.
    QList<PrinterEntry> all = system ? system.value() : QList<PrinterEntry>();
    all.append(receipts.value());
    co_return all;
}

QCoro::Task<Result<PrinterStatus, PrintFailure>> PrintingRouter::printerStatus(QString printerUrl)
{
    auto asking = forPrinter(printerUrl).printerStatus(printerUrl);
    co_return co_await std::move(asking);
}

QCoro::Task<Result<std::optional<PageFormat>, PrintFailure>>
PrintingRouter::defaultPaper(QString printerUrl)
{
    auto asking = forPrinter(printerUrl).defaultPaper(printerUrl);
    co_return co_await std::move(asking);
}

QCoro::Task<Result<bool, PrintFailure>> PrintingRouter::directPrint(DirectPrintJob job)
{
    // Chosen before the move below, which may leave job.printerUrl empty.
    PrintingService &service = forPrinter(job.printerUrl);
    auto printing = service.directPrint(std::move(job));
    co_return co_await std::move(printing);
}

QCoro::Task<Result<int, PrintFailure>> PrintingRouter::createJob(DirectPrintJob job)
{
    PrintingService &service = forPrinter(job.printerUrl);
    auto creating = service.createJob(std::move(job));
    co_return co_await std::move(creating);
}

QCoro::Task<Result<void, PrintFailure>> PrintingRouter::sendDocument(int jobId)
{
    auto sending = forJob(jobId).sendDocument(jobId);
    co_return co_await std::move(sending);
}

QCoro::Task<Result<JobStatus, PrintFailure>> PrintingRouter::jobStatus(int jobId)
{
    auto asking = forJob(jobId).jobStatus(jobId);
    co_return co_await std::move(asking);
}

QCoro::Task<Result<bool, PrintFailure>> PrintingRouter::cancelJob(int jobId)
{
    auto cancelling = forJob(jobId).cancelJob(jobId);
    co_return co_await std::move(cancelling);
}

} // namespace quelmora
