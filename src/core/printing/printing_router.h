#pragma once

#include "printing/printing_service.h"

namespace quelmora {

class EscPosPrintingService;

// The program's one printing service in front of the system's and the network receipt
// printers': each printer by its url, each job by its id (the receipt printers' ids are a range
// of their own), and the printers listed as the system's followed by the receipt printers.
class PrintingRouter final : public PrintingService
{
public:
    PrintingRouter(PrintingService &system, EscPosPrintingService &receipts);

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
    [[nodiscard]] PrintingService &forPrinter(const QString &printerUrl) const;
    [[nodiscard]] PrintingService &forJob(int jobId) const;

    PrintingService &m_system;
    EscPosPrintingService &m_receipts;
};

} // namespace quelmora
