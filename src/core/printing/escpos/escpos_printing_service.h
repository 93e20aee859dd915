#pragma once

#include "printing/escpos/escpos_address.h"
#include "printing/escpos/escpos_status.h"
#include "printing/printing_service.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>

#include <chrono>
#include <memory>

namespace quelmora {

class PreferencesStore;

// Receipt printers on the network, printed directly in ESC/POS over raw TCP (usually port 9100)
// without a driver. A printer is known by its url (EscPosAddress); the printers listed are the
// ones kept under networkPrintersKey in the preferences.
//
// createJob() renders the ticket (EscPosRaster) and keeps the bytes of the whole job;
// sendDocument() opens one connection, asks the printer's status, writes the job when the
// printer is ready and asks the status again after the cut. A printer that is out of paper, has
// its cover open, is offline or cannot be reached makes the sending fail, so that the ticket
// waits for its next try; paper that runs out during the ticket leaves the job aborted, so that
// it goes again whole. Everything of one job happens within jobLimit.
//
// Job ids are at least firstJobId, above any the system's printing service gives, and start
// from the clock in every run, so that a job of an earlier run is not mistaken for one of this
// run. A job of an earlier run is unknown: it was written whole before it was journaled as sent.
class EscPosPrintingService final : public QObject, public PrintingService
{
    Q_OBJECT

public:
    static constexpr int firstJobId = 1 << 30;

    struct Timings
    {
        std::chrono::milliseconds jobLimit = std::chrono::seconds(15);
        // A printer silent this long on a status question ignores such questions.
        std::chrono::milliseconds statusAnswer = std::chrono::milliseconds(500);
    };

    explicit EscPosPrintingService(PreferencesStore *preferences, QObject *parent = nullptr);
    ~EscPosPrintingService() override;

    void setTimings(Timings timings);
    [[nodiscard]] static bool ownsJob(int jobId) { return jobId >= firstJobId; }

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
    // A job's bytes reached the printer whole (before its status was asked again).
    void jobWritten(int jobId);
    // The printer's connection has closed: the next job for it may go.
    void printerFreed(const QString &printerUrl);

private:
    struct Job
    {
        EscPosAddress address;
        QByteArray bytes;
        JobStatus status;
        bool sending = false;
    };
    // Shared with the calls in progress, which outlive the service when it goes first.
    struct State
    {
        Timings timings;
        int nextJobId = firstJobId;
        QHash<int, Job> jobs;
        // The printers connected to now, and what each said last: a printer takes one
        // connection at a time, so its status is not asked beside a job, and jobs take turns.
        QSet<QString> busy;
        QHash<QString, PrinterStatus> lastStatus;
    };

    PreferencesStore *m_preferences;
    std::shared_ptr<State> m_state;
};

} // namespace quelmora
