/*
 * Prints PDF documents on network receipt printers and keeps the jobs in memory. createJob() turns
 * the document into printer bytes and queues them; sendDocument() waits for the printer's turn,
 * connects, checks the status, writes and checks again; jobStatus() and cancelJob() read and
 * change the kept job. The shared State is owned by the service, and running calls hold only a
 * weak pointer to it across their waits, so an expired pointer tells them that the service has
 * gone.
 */
#include "printing/escpos/escpos_printing_service.h"

#include "printing/escpos/escpos_commands.h"
#include "printing/escpos/escpos_link.h"
#include "printing/escpos/escpos_raster.h"
#include "printing/escpos/network_printers.h"
#include "printing/job_watch.h"
#include "stores/preferences_store.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QPointer>
#include <QtConcurrent>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace quelmora {

namespace {

PrintFailure notAReceiptPrinter(const QString &url)
{
    return PrintFailure(u"%1 is not the address of a network receipt printer"_s.arg(url));
}

// Why a printer that answered cannot take a ticket now.
QString notReadyText(const EscPosAddress &address, const EscPosStatus &status)
{
    // The first cause that applies is named: a printer with no paper and an open cover "is out of
    // paper".
    const QString what = status.paperEnd    ? u"is out of paper"_s
                         : status.coverOpen ? u"has its cover open"_s
                                            : u"is offline"_s;
    return u"the printer %1 %2"_s.arg(address.display(), what);
}

// Takes a printer in the service's state for as long as it lives: a receipt printer serves one
// connection at a time. Its end is told to whoever waits for the printer.
template<typename State>
class BusyPrinter
{
public:
    // Does not test whether the printer is taken. The caller checks busy first, with no co_await
    // between the check and this constructor, or two calls could hold one printer.
    BusyPrinter(const std::shared_ptr<State> &state, QString url,
                QPointer<EscPosPrintingService> service)
        : m_state(state)
        , m_url(std::move(url))
        , m_service(std::move(service))
    {
        state->busy.insert(m_url);
    }
    ~BusyPrinter()
    {
        // Removed before the signal is sent: a waiting job looks at busy again when it wakes and
        // must find the printer free.
        if (const auto state = m_state.lock())
            state->busy.remove(m_url);
        if (m_service)
            Q_EMIT m_service->printerFreed(m_url);
    }
    BusyPrinter(const BusyPrinter &) = delete;
    BusyPrinter &operator=(const BusyPrinter &) = delete;

private:
    // Weak, so that a held printer does not keep the state alive after the service.
    std::weak_ptr<State> m_state;
    QString m_url;
    QPointer<EscPosPrintingService> m_service;
};

} // namespace

EscPosPrintingService::EscPosPrintingService(PreferencesStore *preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_state(std::make_shared<State>())
{
    // From the clock, a few ids a second of room: the ids of this run are above those of the
    // runs before it.
    const qint64 seconds = QDateTime::currentSecsSinceEpoch() % (1 << 28);
    // The remainder is below 2^28, so four times it stays below 2^30 and fits an int.
    m_state->nextJobId = firstJobId + int(seconds * 4);
}

EscPosPrintingService::~EscPosPrintingService() = default;

void EscPosPrintingService::setTimings(Timings timings)
{
    // Calls already under way keep the timings they copied at their start.
    m_state->timings = timings;
}

QCoro::Task<Result<QList<PrinterEntry>, PrintFailure>> EscPosPrintingService::listPrinters()
{
    if (!m_preferences)
        co_return QList<PrinterEntry>();
    // The service may be destroyed during the read, and there is no State in use here to tell, so
    // the object itself is watched.
    const QPointer<EscPosPrintingService> self(this);
    auto reading = m_preferences->readString(QString::fromLatin1(NetworkPrinters::key));
    const std::optional<QString> text = co_await std::move(reading);
    if (!self)
        co_return serviceEnded();
    co_return NetworkPrinters::fromJson(text.value_or(QString()));
}

QCoro::Task<Result<PrinterStatus, PrintFailure>>
EscPosPrintingService::printerStatus(QString printerUrl)
{
    const std::optional<EscPosAddress> address = EscPosAddress::fromUrl(printerUrl);
    if (!address)
        co_return notAReceiptPrinter(printerUrl);
    // A strong pointer, held only up to the first wait. For a busy printer with no status recorded
    // yet, the answer is a default PrinterStatus.
    std::shared_ptr<State> state = m_state;
    // A printer printing a ticket is not disturbed: what it said for the ticket stands.
    if (state->busy.contains(printerUrl))
        co_return state->lastStatus.value(printerUrl);
    const std::weak_ptr<State> guard = state;
    const Timings timings = state->timings;
    const BusyPrinter<State> busy(state, printerUrl, this);
    // Released before the first wait; otherwise this call would keep the state alive and guard
    // could not show that the service ended.
    state.reset();

    // Declared after busy and so destroyed before it: the connection is closed by the time the
    // printer is announced free.
    EscPosLink link(*address);
    auto opening = link.open(QDeadlineTimer(timings.jobLimit));
    const Result<void, PrintFailure> opened = co_await std::move(opening);
    // A failed connection leaves the last recorded status as it was.
    if (!opened)
        co_return opened.failure();
    auto asking = link.askStatus(timings.statusAnswer);
    const EscPosStatus status = co_await std::move(asking);
    const PrinterStatus answer = status.toPrinterStatus();
    // The answer is recorded only while the service lives, but the caller gets it either way.
    if (const auto alive = guard.lock())
        alive->lastStatus.insert(printerUrl, answer);
    co_return answer;
}

QCoro::Task<Result<std::optional<PageFormat>, PrintFailure>>
EscPosPrintingService::defaultPaper(QString printerUrl)
{
    if (!EscPosAddress::fromUrl(printerUrl))
        co_return notAReceiptPrinter(printerUrl);
    // Roll paper has no length: the ticket keeps its own.
    co_return std::optional<PageFormat>();
}

QCoro::Task<Result<bool, PrintFailure>> EscPosPrintingService::directPrint(DirectPrintJob job)
{
    JobWatchPace pace;
    pace.fastInterval = 100ms;
    // Twice the limit of one job: 30 s for a job gives a watch of 60 s.
    pace.limit = m_state->timings.jobLimit * 2;
    const std::weak_ptr<State> guard = m_state;
    // Not a coroutine itself: the lines above run at the call, and the task of printAndWatch() is
    // handed on. The function passed last lets it ask whether the service still exists without
    // touching it.
    return printAndWatch(*this, std::move(job), pace, [guard] { return !guard.expired(); });
}

QCoro::Task<Result<int, PrintFailure>> EscPosPrintingService::createJob(DirectPrintJob job)
{
    const std::optional<EscPosAddress> address = EscPosAddress::fromUrl(job.printerUrl);
    if (!address)
        co_return notAReceiptPrinter(job.printerUrl);
    const std::weak_ptr<State> guard = m_state;
    // The proposed format is used as it stands, since defaultPaper() has none to offer for roll
    // paper.
    auto producing = job.producer(job.pageFormat);
    const Result<QByteArray, PrintFailure> document = co_await std::move(producing);
    if (guard.expired())
        co_return serviceEnded();
    if (!document)
        co_return document.failure();

    const int dots = address->dots;
    const int copies = job.copies;
    // Rendering runs on a pool thread, so the calling thread stays free. The lambda owns copies of
    // the document, width and copies and touches neither the service nor its state.
    auto rendering = QtConcurrent::run(
        [pdf = document.value(), dots, copies]() -> Result<QByteArray, PrintFailure> {
            const Result<QImage, PrintFailure> image = EscPosRaster::render(pdf, dots);
            if (!image)
                return image.failure();
            return EscPosCommands::job(image.value(), copies);
        });
    const Result<QByteArray, PrintFailure> bytes = co_await std::move(rendering);
    // Locked once and kept to the end: no wait follows, so the job goes into a state that cannot
    // vanish in between.
    const auto state = guard.lock();
    if (!state)
        co_return serviceEnded();
    if (!bytes)
        co_return bytes.failure();
    // An id is used up only when the document was produced and rendered; a failure before this
    // leaves no job behind.
    const int jobId = state->nextJobId++;
    state->jobs.insert(jobId, Job{*address, bytes.value(),
                                  JobStatus{PrintJobState::Queued, {u"job-incoming"_s}, {}}});
    co_return jobId;
}

QCoro::Task<Result<void, PrintFailure>> EscPosPrintingService::sendDocument(int jobId)
{
    std::shared_ptr<State> state = m_state;
    const auto found = state->jobs.find(jobId);
    // An unknown, ended or already sending job is refused, so a second call cannot print the same
    // ticket twice.
    if (found == state->jobs.end() || found->status.state != PrintJobState::Queued ||
        found->sending)
        co_return PrintFailure(u"job %1 has no document waiting to be sent"_s.arg(jobId));
    // Set before the first wait. From here cancelJob() refuses the job and jobStatus() reports it
    // as printing, even while it waits for its turn.
    found->sending = true;
    const EscPosAddress address = found->address;
    const QString url = address.url();
    // Copied out with the address, because the iterator must not be used after a wait: other calls
    // may change the jobs meanwhile.
    const QByteArray bytes = found->bytes;
    const Timings timings = state->timings;
    const std::weak_ptr<State> guard = state;
    const QPointer<EscPosPrintingService> self(this);
    // Another job or a status question has the printer: this job waits its turn, its time
    // counted from when it has the printer.
    while (state->busy.contains(url)) {
        // Let go during the wait and locked again after it, so that guard can expire with the
        // service.
        state.reset();
        // The signal comes for any printer, and the wait also ends after jobLimit, so waking
        // proves nothing and the loop checks again. Of two jobs waiting for one printer, the first
        // to resume takes it and the other waits on.
        auto freeing = qCoro(this, &EscPosPrintingService::printerFreed, timings.jobLimit);
        co_await std::move(freeing);
        state = guard.lock();
        if (!state || !self)
            co_return serviceEnded();
    }
    // One deadline for connecting and writing together: with 30 s allowed and 5 s gone before the
    // write, 25 s are left for it.
    const QDeadlineTimer deadline(timings.jobLimit);
    // Follows the loop's last check without a wait, so no other call can take the printer in
    // between. It stands before link so that the connection closes first.
    const BusyPrinter<State> busy(state, url, self);
    state.reset();

    // Every way out but a whole write leaves the job cancelled, as the job's document never
    // reached the printer whole.
    const auto end = [&](JobStatus status) {
        // The job is looked up again by its id. Status and sending change together, so jobStatus()
        // goes straight from printing to the final status; the bytes are freed, but the entry
        // stays to be asked about.
        if (const auto alive = guard.lock()) {
            if (auto job = alive->jobs.find(jobId); job != alive->jobs.end()) {
                job->status = std::move(status);
                job->sending = false;
                job->bytes.clear();
            }
        }
    };
    // Keeps the latest answer for printerStatus(), which returns it instead of connecting while
    // the printer is busy.
    const auto note = [&](const PrinterStatus &status) {
        if (const auto alive = guard.lock())
            alive->lastStatus.insert(url, status);
    };
    const auto cancelled = [] { return JobStatus{PrintJobState::Cancelled, {}, {}}; };

    EscPosLink link(address);
    auto opening = link.open(deadline);
    const Result<void, PrintFailure> opened = co_await std::move(opening);
    // Checked after each wait before anything else: with the service gone there is no job left to
    // update.
    if (guard.expired())
        co_return serviceEnded();
    if (!opened) {
        end(cancelled());
        co_return opened.failure();
    }
    auto asking = link.askStatus(timings.statusAnswer);
    const EscPosStatus before = co_await std::move(asking);
    if (guard.expired())
        co_return serviceEnded();
    note(before.toPrinterStatus());
    // Nothing has been written yet, so a printer that is not ready fails the job without starting
    // a ticket.
    if (!before.isReady()) {
        end(cancelled());
        co_return PrintFailure(notReadyText(address, before));
    }
    auto writing = link.write(bytes, deadline);
    const Result<void, PrintFailure> written = co_await std::move(writing);
    if (guard.expired())
        co_return serviceEnded();
    // Part of the ticket may already have reached the printer; the job still ends as cancelled and
    // its bytes are dropped.
    if (!written) {
        end(cancelled());
        co_return written.failure();
    }
    // Sent before the final status is known, while jobStatus() still reports printing. A slot may
    // destroy the service, hence the guard check after the next wait.
    if (self)
        Q_EMIT self->jobWritten(jobId);

    // Asked again after the cut: paper that ran out meanwhile cut the ticket short.
    auto askingAfter = link.askStatus(timings.statusAnswer);
    const EscPosStatus after = co_await std::move(askingAfter);
    if (guard.expired())
        co_return serviceEnded();
    note(after.toPrinterStatus());
    // Only the end of the paper counts against a ticket already written.
    if (after.paperEnd)
        end(JobStatus{
            PrintJobState::Aborted,
            {u"media-empty-error"_s, u"aborted-by-system"_s},
            u"the paper ran out at the printer %1 during the ticket"_s.arg(address.display())});
    else
        end(JobStatus{PrintJobState::Completed, {}, {}});
    // Success means that the document was delivered. A ticket cut short by the paper also ends
    // here, and its aborted state is learnt from jobStatus().
    co_return Result<void, PrintFailure>();
}

QCoro::Task<Result<JobStatus, PrintFailure>> EscPosPrintingService::jobStatus(int jobId)
{
    // An unknown id gives a default JobStatus, not a failure.
    const auto found = m_state->jobs.constFind(jobId);
    if (found == m_state->jobs.cend())
        co_return JobStatus{};
    // While it is being written the job is printing.
    if (found->sending)
        co_return JobStatus{PrintJobState::Processing, {u"job-printing"_s}, {}};
    co_return found->status;
}

QCoro::Task<Result<bool, PrintFailure>> EscPosPrintingService::cancelJob(int jobId)
{
    const auto found = m_state->jobs.find(jobId);
    // Bytes on their way cannot be called back; an ended job stays as it ended.
    if (found == m_state->jobs.end() || found->sending ||
        found->status.state != PrintJobState::Queued)
        co_return false;
    // No longer queued, so a later sendDocument() refuses the job.
    found->status = JobStatus{PrintJobState::Cancelled, {}, {}};
    found->bytes.clear();
    co_return true;
}

} // namespace quelmora
