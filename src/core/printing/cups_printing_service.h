#pragma once

#include "printing/cups_client.h"
#include "printing/printing_service.h"
#include "printing/queue_settings_cache.h"

#include <QByteArray>
#include <QHash>
#include <QThreadPool>

#include <chrono>
#include <memory>

namespace quelmora {

// The printing service on CUPS. Every blocking libcups call runs on a small pool of worker
// threads of its own and is awaited, so the user-interface thread never waits on the
// scheduler and several prints proceed at once.
//
// A job is made in two steps. createJob() asks the producer for the document laid out for the
// printer's default paper (the proposed format when CUPS names none), creates the job with the
// options that place it on the paper as PaperPlacement decides from the document's page size,
// and keeps the PDF bytes; sendDocument() hands them to CUPS unchanged. A kept document goes
// with its job's sending or cancellation, or with the service.
//
// A printer's settings (the options lp would apply, the default paper) are looked up once and
// kept, so that a print makes two requests: the job and its document. They are looked up again
// after the settings' maximum age, after a print on the printer failed, or once a status of the
// printer (printerStatus()) shows that its queue's configuration changed since.
//
// A direct print follows its job with watchJob(): every poll interval for the first two
// minutes, then every five seconds (or every poll interval, when that is longer), for the watch
// limit at most. A job that does not end
// (its queue is paused, its printer off) ends the print as not printed while the job stays in
// its queue and prints when the queue resumes. While watching, the print holds no thread and no
// document: only a timer and the job's id.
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
    [[nodiscard]] QCoro::Task<Result<int, PrintFailure>> createJob(DirectPrintJob job) override;
    [[nodiscard]] QCoro::Task<Result<void, PrintFailure>> sendDocument(int jobId) override;
    [[nodiscard]] QCoro::Task<Result<JobStatus, PrintFailure>> jobStatus(int jobId) override;
    [[nodiscard]] QCoro::Task<Result<bool, PrintFailure>> cancelJob(int jobId) override;

private:
    // A created job's document, until it is sent.
    struct KeptDocument
    {
        QString printerUrl;
        QString jobName;
        QByteArray pdf;
    };

    [[nodiscard]] QCoro::Task<Result<CupsClient::QueueSettings, PrintFailure>>
    settingsOf(QString printerUrl);
    [[nodiscard]] static QCoro::Task<Result<QByteArray, PrintFailure>>
    produceDocument(DirectPrintJob &job, std::optional<PageFormat> defaultPaper);

    QThreadPool m_workers;
    std::chrono::milliseconds m_jobPollInterval{500};
    std::chrono::milliseconds m_jobWatchLimit{std::chrono::minutes(10)};
    // Shared with the calls in flight, weakly: an answer that arrives after the service has
    // gone (a status query of a page that closed, a submission cut by a restart) finds it
    // expired and touches nothing else of the service.
    std::shared_ptr<QueueSettingsCache> m_settings = std::make_shared<QueueSettingsCache>();
    int m_settingsLookups = 0;
    QHash<int, KeptDocument> m_documents;
};

} // namespace quelmora
