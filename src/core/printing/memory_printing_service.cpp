/*
 * Implements the printing service in memory: jobs move between containers, and the answers come
 * from preset outcomes, statuses and failures. createJob() collects the documents and parks the
 * job in m_unsent, sendDocument() moves it to m_receivedJobs, and jobStatus() works out its state
 * from where it is now. Listings, creations, sendings and prints can each be held; the matching
 * release call lowers the flag and emits a signal.
 */
#include "printing/memory_printing_service.h"

#include "printing/job_watch.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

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
    // Lowered before the signal, so that a listing started by a slot or a resumed coroutine does
    // not wait again.
    m_listingHeld = false;
    Q_EMIT listingsReleased();
}

void MemoryPrintingService::releasePrints()
{
    m_printsHeld = false;
    // The list is emptied before any signal goes out, so a slot that asks for a job's status no
    // longer finds it printing.
    const QList<int> held = std::exchange(m_heldPrints, {});
    for (int jobId : held) {
        for (qsizetype index = 0; index < m_receivedJobs.size(); ++index) {
            // The signal carries the position in m_receivedJobs, not the job id: held job 7,
            // received second, is reported as 1.
            if (m_receivedJobs.at(index).jobId == jobId)
                Q_EMIT jobEnded(int(index));
        }
    }
    Q_EMIT printsReleased();
}

void MemoryPrintingService::releaseCreations()
{
    m_creationsHeld = false;
    Q_EMIT creationsReleased();
}

void MemoryPrintingService::releaseSendings()
{
    m_sendingsHeld = false;
    Q_EMIT sendingsReleased();
}

QCoro::Task<Result<QList<PrinterEntry>, PrintFailure>> MemoryPrintingService::listPrinters()
{
    // Counted before any wait, so a held listing already shows in the count.
    ++m_listingCount;
    if (m_listingHeld)
        co_await qCoro(this, &MemoryPrintingService::listingsReleased);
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

QCoro::Task<Result<bool, PrintFailure>> MemoryPrintingService::directPrint(DirectPrintJob job)
{
    // Quick looks: a job here ends as soon as it is released.
    JobWatchPace pace;
    // With both intervals equal the length of the fast period has no effect, and no limit is set,
    // so a held print is polled until it is released.
    pace.fastInterval = 5ms;
    pace.slowInterval = 5ms;
    // The watch resumes from timers and may outlive this object; the guarded pointer turns null on
    // destruction and ends it. An m_outcome of false reads as a cancelled job, so the print yields
    // false.
    const QPointer<MemoryPrintingService> self(this);
    return printAndWatch(*this, std::move(job), pace, [self] { return !self.isNull(); });
}

QCoro::Task<Result<int, PrintFailure>> MemoryPrintingService::createJob(DirectPrintJob job)
{
    const QPointer<MemoryPrintingService> self(this);
    // Asks the producer as the real services would, and keeps what it yielded.
    QList<PageFormat> formats{job.pageFormat};
    if (job.dynamicLayout && m_paperFormat)
        formats.append(*m_paperFormat);
    ReceivedJob made{0, job, {}, {}};
    for (const PageFormat &format : formats) {
        auto producing = job.producer(format);
        const auto document = co_await std::move(producing);
        if (!self)
            co_return serviceEnded();
        if (!document.isOk())
            co_return document.failure();
        made.askedFormats.append(format);
        made.documents.append(document.value());
    }
    if (m_creationsHeld) {
        Q_EMIT creationWaiting();
        co_await qCoro(this, &MemoryPrintingService::creationsReleased);
        if (!self)
            co_return serviceEnded();
    }
    // Checked before an id is taken, so a failed creation uses up no number and leaves nothing in
    // m_made or m_unsent.
    if (!m_outcome.isOk())
        co_return m_outcome.failure();

    made.jobId = m_nextJobId++;
    // Keeps the id after the job has left m_unsent, which lets jobStatus() tell a sent job from an
    // unknown one.
    m_made.insert(made.jobId);
    m_unsent.insert(made.jobId, std::move(made));
    // Read back from the counter because made has been handed over by now: for job 7 the counter
    // stands at 8.
    const int jobId = m_nextJobId - 1;
    Q_EMIT jobCreated(jobId);
    co_return jobId;
}

QCoro::Task<Result<void, PrintFailure>> MemoryPrintingService::sendDocument(int jobId)
{
    const QPointer<MemoryPrintingService> self(this);
    const auto noDocument = [jobId] {
        return PrintFailure(u"job %1 has no document waiting to be sent"_s.arg(jobId));
    };
    // An unknown, already sent or cancelled job fails alike, so a document can be sent only once.
    if (!m_unsent.contains(jobId))
        co_return noDocument();
    if (m_sendingsHeld) {
        Q_EMIT sendingWaiting(jobId);
        co_await qCoro(this, &MemoryPrintingService::sendingsReleased);
        if (!self)
            co_return serviceEnded();
        // Cancelled meanwhile.
        if (!m_unsent.contains(jobId))
            co_return noDocument();
    }
    ReceivedJob sent = m_unsent.take(jobId);
    if (m_sendFailure) {
        // As the real services do: a job whose document did not arrive whole is cancelled.
        m_cancelledJobs.append(jobId);
        // The recorded status makes later jobStatus() calls say cancelled; the job itself never
        // reaches m_receivedJobs.
        m_jobStatuses.insert(jobId, JobStatus{PrintJobState::Cancelled, {}, {}});
        co_return PrintFailure(*m_sendFailure);
    }
    // Stored before the signal, so that a slot can look the job up by the index it receives.
    m_receivedJobs.append(std::move(sent));
    const int index = int(m_receivedJobs.size()) - 1;
    Q_EMIT jobReceived(index);
    // Read after jobReceived, so when a slot releases the prints there, this job ends at once
    // instead of being held.
    if (m_printsHeld)
        m_heldPrints.append(jobId);
    else
        Q_EMIT jobEnded(index);
    co_return Result<void, PrintFailure>();
}

QCoro::Task<Result<JobStatus, PrintFailure>> MemoryPrintingService::jobStatus(int jobId)
{
    ++m_jobStatusCount;
    if (m_jobStateFailure)
        co_return PrintFailure(*m_jobStateFailure);
    // A recorded status goes before everything derived below, so a cancelled job stays cancelled
    // whatever m_outcome says.
    if (const auto set = m_jobStatuses.constFind(jobId); set != m_jobStatuses.cend())
        co_return *set;
    if (!m_made.contains(jobId))
        co_return JobStatus{};
    // What a scheduler says of a job whose document has not come yet.
    if (m_unsent.contains(jobId))
        co_return JobStatus{PrintJobState::Queued, {u"job-incoming"_s}, {}};
    if (m_heldPrints.contains(jobId))
        co_return JobStatus{PrintJobState::Processing, {u"job-printing"_s}, {}};
    const bool printed = m_outcome.isOk() && m_outcome.value();
    co_return JobStatus{printed ? PrintJobState::Completed : PrintJobState::Cancelled, {}, {}};
}

QCoro::Task<Result<bool, PrintFailure>> MemoryPrintingService::cancelJob(int jobId)
{
    // A preset failure changes nothing, so the job keeps its state. Otherwise any id is accepted,
    // and a repeated call lists it again in m_cancelledJobs.
    if (m_cancelFailure)
        co_return PrintFailure(*m_cancelFailure);
    m_cancelledJobs.append(jobId);
    m_jobStatuses.insert(jobId, JobStatus{PrintJobState::Cancelled, {}, {}});
    // Taking the job out of m_unsent is what makes a held sendDocument() fail when it resumes.
    m_unsent.remove(jobId);
    co_return true;
}

} // namespace quelmora
