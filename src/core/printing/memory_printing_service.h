#pragma once

#include "printing/printing_service.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <optional>

namespace quelmora {

// The printing service in memory, for tests: it lists the printers it is given, keeps every
// job handed to it with the documents its producer yielded, and ends each job as told. Listing
// and printing may be held until released, to test what happens while they are in progress.
class MemoryPrintingService final : public QObject, public PrintingService
{
    Q_OBJECT

public:
    struct ReceivedJob
    {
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
    // How every later job ends: finished printed or not, or failed with an error text.
    void setOutcome(Result<bool, PrintFailure> outcome) { m_outcome = std::move(outcome); }
    void setPrintsHeld(bool held) { m_printsHeld = held; }
    void releasePrints();

    // The state a submitted job reports; by default what the outcome says (completed when
    // printed, cancelled when not). Job ids are 1 + the job's index in receivedJobs().
    void setJobState(int jobId, PrintJobState state) { m_jobStates.insert(jobId, state); }
    // Every later state query fails with this text, or answers again when nothing.
    void setJobStateFailure(std::optional<QString> description)
    {
        m_jobStateFailure = std::move(description);
    }
    [[nodiscard]] const QList<int> &cancelledJobs() const { return m_cancelledJobs; }

    [[nodiscard]] const QList<ReceivedJob> &receivedJobs() const { return m_receivedJobs; }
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
    [[nodiscard]] QCoro::Task<Result<int, PrintFailure>> submitJob(DirectPrintJob job,
                                                                   JobCreated onCreated) override;
    [[nodiscard]] QCoro::Task<Result<PrintJobState, PrintFailure>> jobState(int jobId) override;
    [[nodiscard]] QCoro::Task<Result<bool, PrintFailure>> cancelJob(int jobId) override;

Q_SIGNALS:
    void listingsReleased();
    void printsReleased();
    // A job has been handed over: its documents are in receivedJobs() at index.
    void jobReceived(int index);
    void jobEnded(int index);

private:
    // Asks the producer as the real service would and keeps what it yielded.
    QCoro::Task<Result<int, PrintFailure>> receive(DirectPrintJob job);

    QList<PrinterEntry> m_printers;
    std::optional<QString> m_listingFailure;
    bool m_listingHeld = false;
    std::optional<PageFormat> m_paperFormat;
    Result<bool, PrintFailure> m_outcome = true;
    bool m_printsHeld = false;
    QList<ReceivedJob> m_receivedJobs;
    int m_listingCount = 0;
    QHash<int, PrintJobState> m_jobStates;
    std::optional<QString> m_jobStateFailure;
    QList<int> m_cancelledJobs;
    QHash<QString, PrinterStatus> m_printerStatuses;
    std::optional<QString> m_printerStatusFailure;
    int m_printerStatusCount = 0;
};

} // namespace quelmora
