/*
 * Answers from values held in members, with no printing system behind it. Both directPrint() and
 * submitJob() use receive(), which runs the producer and records the job. Held calls suspend on a
 * signal until the matching release; directPrint() waits after its job is recorded, submitJob()
 * before.
 */
#include "printing/memory_printing_service.h"

#include <QCoro/QCoroSignal>

namespace quelmora {

MemoryPrintingService::MemoryPrintingService(QObject *parent)
    : QObject(parent)
{}

void MemoryPrintingService::setListingFailure(std::optional<QString> description)
{
    m_listingFailure = std::move(description);
}

void MemoryPrintingService::releaseListings()
{
    // Cleared before the signal, so that a listing started by a resumed caller is not held with no
    // release to come.
    m_listingHeld = false;
    Q_EMIT listingsReleased();
}

void MemoryPrintingService::releasePrints()
{
    m_printsHeld = false;
    Q_EMIT printsReleased();
}

QCoro::Task<Result<QList<PrinterEntry>, PrintFailure>> MemoryPrintingService::listPrinters()
{
    // Counted before the hold, so a test can see that a held listing has begun.
    ++m_listingCount;
    if (m_listingHeld)
        co_await qCoro(this, &MemoryPrintingService::listingsReleased);
    // Read after the hold: a failure set while the listing waits still applies to it.
    if (m_listingFailure)
        co_return PrintFailure(*m_listingFailure);
    co_return QList<PrinterEntry>(m_printers);
}

QCoro::Task<Result<PrinterStatus, PrintFailure>>
MemoryPrintingService::printerStatus(QString printerUrl)
{
    ++m_printerStatusCount;
    if (m_printerStatusFailure)
        co_return PrintFailure(*m_printerStatusFailure);
    co_return m_printerStatuses.value(printerUrl);
}

QCoro::Task<Result<std::optional<PageFormat>, PrintFailure>>
MemoryPrintingService::defaultPaper(QString)
{
    co_return std::optional<PageFormat>(m_paperFormat);
}

QCoro::Task<Result<int, PrintFailure>> MemoryPrintingService::receive(DirectPrintJob job)
{
    QList<PageFormat> formats{job.pageFormat};
    if (job.dynamicLayout && m_paperFormat)
        formats.append(*m_paperFormat);

    // The job is copied, not moved, because the loop still calls its producer.
    ReceivedJob received{job, {}, {}};
    for (const PageFormat &format : formats) {
        auto document = co_await job.producer(format);
        // A failure for either format drops the whole job: nothing is recorded and jobReceived is
        // not emitted.
        if (!document.isOk())
            co_return document.failure();
        received.askedFormats.append(format);
        received.documents.append(document.value());
    }
    // Appended before the signal, so a handler can already read the job at index.
    m_receivedJobs.append(std::move(received));
    const int index = int(m_receivedJobs.size()) - 1;
    Q_EMIT jobReceived(index);
    co_return index;
}

QCoro::Task<Result<bool, PrintFailure>> MemoryPrintingService::directPrint(DirectPrintJob job)
{
    auto receiving = receive(std::move(job));
    const auto received = co_await std::move(receiving);
    if (!received.isOk())
        co_return received.failure();
    const int index = received.value();
    if (m_printsHeld)
        co_await qCoro(this, &MemoryPrintingService::printsReleased);
    Q_EMIT jobEnded(index);
    // The outcome is read only now, so one set while the print was held counts.
    co_return Result<bool, PrintFailure>(m_outcome);
}

QCoro::Task<Result<int, PrintFailure>> MemoryPrintingService::submitJob(DirectPrintJob job,
                                                                        JobCreated onCreated)
{
    if (m_printsHeld)
        co_await qCoro(this, &MemoryPrintingService::printsReleased);
    // A failing outcome refuses the job before the producer runs, whereas directPrint() records it
    // first and fails at the end.
    if (!m_outcome.isOk())
        co_return m_outcome.failure();
    auto receiving = receive(std::move(job));
    const auto received = co_await std::move(receiving);
    if (!received.isOk())
        co_return received.failure();
    // The first job has index 0 and id 1.
    const int jobId = received.value() + 1;
    if (onCreated)
        co_await onCreated(jobId);
    co_return jobId;
}

QCoro::Task<Result<PrintJobState, PrintFailure>> MemoryPrintingService::jobState(int jobId)
{
    if (m_jobStateFailure)
        co_return PrintFailure(*m_jobStateFailure);
    // With two jobs received, ids 0 and 3 are unknown, even if a state was set for them.
    if (jobId < 1 || jobId > m_receivedJobs.size())
        co_return PrintJobState::Unknown;
    // A state set by setJobState() or cancelJob() takes precedence over the outcome.
    if (m_jobStates.contains(jobId))
        co_return m_jobStates.value(jobId);
    const bool printed = m_outcome.isOk() && m_outcome.value();
    co_return printed ? PrintJobState::Completed : PrintJobState::Cancelled;
}

QCoro::Task<Result<bool, PrintFailure>> MemoryPrintingService::cancelJob(int jobId)
{
    // The id is not checked against the received jobs; each call is recorded and succeeds.
    m_cancelledJobs.append(jobId);
    m_jobStates.insert(jobId, PrintJobState::Cancelled);
    co_return true;
}

} // namespace quelmora
