#pragma once

#include "printing/printing_service.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <optional>

namespace quelmora {

// The printing service in memory, for tests: it lists the printers it is given, makes jobs
// with the documents their producer yielded, keeps every document sent and ends each job as
// told. Listing, creating a job, sending its document and the end of a printed job may each be
// held until released, to test what happens while they are in progress; creating and sending
// may each be made to fail.
//
// Job ids are given in the order the jobs are created, from 1: the first job created is 1.
class MemoryPrintingService final : public QObject, public PrintingService
{
    Q_OBJECT

public:
    struct ReceivedJob
    {
        int jobId = 0;
        DirectPrintJob job;
        // The formats the producer was asked for, in order, and what it yielded for each.
        QList<PageFormat> askedFormats;
        QList<QByteArray> documents;
    };

    explicit MemoryPrintingService(QObject *parent = nullptr);

    void setPrinters(QList<PrinterEntry> printers) { m_printers = std::move(printers); }
    // Every later listing fails with this text, or succeeds again when nothing.
    void setListingFailure(std::optional<QString> description);
    void setListingHeld(bool held) { m_listingHeld = held; }
    void releaseListings();

    // The format of the paper the printer uses: with dynamic layout on, the producer is asked
    // for the proposed format and then again for this one.
    void setPaperFormat(std::optional<PageFormat> format) { m_paperFormat = std::move(format); }
    // How every later job ends: printed (true) or cancelled at the printer (false) once its
    // document is sent; a failure refuses the job when it is created, with the failure's text.
    void setOutcome(Result<bool, PrintFailure> outcome) { m_outcome = std::move(outcome); }
    // Every later sending of a document fails with this text (the job is then cancelled, as a
    // real service does), or succeeds again when nothing.
    void setSendFailure(std::optional<QString> description)
    {
        m_sendFailure = std::move(description);
    }

    // Jobs whose document is sent while prints are held stay printing (Processing) until
    // releasePrints(); jobEnded() tells when each ends.
    void setPrintsHeld(bool held) { m_printsHeld = held; }
    void releasePrints();
    // createJob() waits, once the producer has yielded the document and before the job is
    // made, until releaseCreations(); creationWaiting() tells when one starts waiting.
    void setCreationsHeld(bool held) { m_creationsHeld = held; }
    void releaseCreations();
    // sendDocument() waits, with the job made and its document not sent, until
    // releaseSendings(); sendingWaiting() tells when one starts waiting.
    void setSendingsHeld(bool held) { m_sendingsHeld = held; }
    void releaseSendings();

    // The status a job reports, whether this service made it or not (a job of an earlier
    // run). Unless set: Queued with "job-incoming" while its document is not sent, Processing
    // while held, then what the outcome says (Completed when printed, Cancelled when not);
    // Unknown for a job this service did not make.
    void setJobStatus(int jobId, JobStatus status)
    {
        m_jobStatuses.insert(jobId, std::move(status));
    }
    void setJobState(int jobId, PrintJobState state)
    {
        setJobStatus(jobId, JobStatus{state, {}, {}});
    }
    // Every later status query fails with this text, or answers again when nothing.
    void setJobStateFailure(std::optional<QString> description)
    {
        m_jobStateFailure = std::move(description);
    }
    // How many times a job's status was asked for.
    [[nodiscard]] int jobStatusCount() const { return m_jobStatusCount; }
    // Every later cancellation fails with this text (the job goes on as it was), or succeeds
    // again when nothing.
    void setCancelFailure(std::optional<QString> description)
    {
        m_cancelFailure = std::move(description);
    }
    // The jobs cancelled through the service, in order.
    [[nodiscard]] const QList<int> &cancelledJobs() const { return m_cancelledJobs; }

    // The jobs whose document was sent, in the order they were sent.
    [[nodiscard]] const QList<ReceivedJob> &receivedJobs() const { return m_receivedJobs; }
    // The ids of the jobs made whose document has been neither sent nor dropped.
    [[nodiscard]] QList<int> unsentJobs() const { return m_unsent.keys(); }
    [[nodiscard]] int listingCount() const { return m_listingCount; }

    // What printerStatus() answers for the printer: idle and accepting unless set; a failure
    // text makes every later query about it fail.
    void setPrinterStatus(const QString &printerUrl, PrinterStatus status)
    {
        m_printerStatuses.insert(printerUrl, std::move(status));
    }
    void setPrinterStatusFailure(std::optional<QString> description)
    {
        m_printerStatusFailure = std::move(description);
    }
    [[nodiscard]] int printerStatusCount() const { return m_printerStatusCount; }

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

Q_SIGNALS:
    void listingsReleased();
    void printsReleased();
    void creationsReleased();
    void sendingsReleased();
    void creationWaiting();
    void sendingWaiting(int jobId);
    // A job has been made; its document is kept until it is sent.
    void jobCreated(int jobId);
    // A job's document has been sent: it is in receivedJobs() at index.
    void jobReceived(int index);
    // The job at index in receivedJobs() has ended at the printer.
    void jobEnded(int index);

private:
    QList<PrinterEntry> m_printers;
    std::optional<QString> m_listingFailure;
    bool m_listingHeld = false;
    std::optional<PageFormat> m_paperFormat;
    Result<bool, PrintFailure> m_outcome = true;
    std::optional<QString> m_sendFailure;
    bool m_printsHeld = false;
    bool m_creationsHeld = false;
    bool m_sendingsHeld = false;
    int m_nextJobId = 1;
    // The jobs made whose document waits to be sent, and the jobs made at all.
    QHash<int, ReceivedJob> m_unsent;
    QSet<int> m_made;
    // Indexes in m_receivedJobs of the jobs sent while prints were held.
    QList<int> m_heldPrints;
    QList<ReceivedJob> m_receivedJobs;
    int m_listingCount = 0;
    QHash<int, JobStatus> m_jobStatuses;
    std::optional<QString> m_jobStateFailure;
    int m_jobStatusCount = 0;
    std::optional<QString> m_cancelFailure;
    QList<int> m_cancelledJobs;
    QHash<QString, PrinterStatus> m_printerStatuses;
    std::optional<QString> m_printerStatusFailure;
    int m_printerStatusCount = 0;
};

} // namespace quelmora
