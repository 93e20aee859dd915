#pragma once

#include "printing/cups_client.h"
#include "printing/printing_service.h"
#include "printing/queue_settings_cache.h"

#include <QThreadPool>

#include <chrono>
#include <memory>

namespace quelmora {

// The printing service on CUPS. Every blocking libcups call runs on a small pool of worker
// threads of its own and is awaited, so the user-interface thread never waits on the
// scheduler and several prints proceed at once.
//
// A direct print asks the producer for the document laid out for the printer's default paper
// (the proposed format when CUPS names none), hands the PDF bytes to CUPS unchanged, placed on
// the paper as PaperPlacement decides from the document's page size, and then asks the scheduler
// for the job's state every poll interval until it completes (printed), is cancelled or aborted
// (not printed), or disappears (not printed).
//
// A printer's settings (the options lp would apply, the default paper) are looked up once and
// kept, so that a print makes two requests: the job and its document. They are looked up again
// after the settings' maximum age, after a print on the printer failed, or once a status of the
// printer (printerStatus()) shows that its queue's configuration changed since.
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
    void setSettingsMaximumAge(std::chrono::milliseconds age) { m_settings->setMaximumAge(age); }
    // How many times the printers' settings were asked of the scheduler.
    [[nodiscard]] int settingsLookupCount() const { return m_settingsLookups; }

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
    [[nodiscard]] QCoro::Task<Result<CupsClient::QueueSettings, PrintFailure>>
    settingsOf(QString printerUrl);
    [[nodiscard]] static QCoro::Task<Result<QByteArray, PrintFailure>>
    produceDocument(DirectPrintJob &job, std::optional<PageFormat> defaultPaper);
    [[nodiscard]] QCoro::Task<bool> watchJob(int jobId);

    QThreadPool m_workers;
    std::chrono::milliseconds m_jobPollInterval{500};
    std::chrono::milliseconds m_jobWatchLimit{std::chrono::minutes(10)};
    // Shared with the calls in flight, weakly: an answer that arrives after the service has
    // gone (a status query of a page that closed, a submission cut by a restart) finds it
    // expired and touches nothing else of the service.
    std::shared_ptr<QueueSettingsCache> m_settings = std::make_shared<QueueSettingsCache>();
    int m_settingsLookups = 0;
};

} // namespace quelmora
