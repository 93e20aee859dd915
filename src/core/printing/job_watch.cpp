#include "printing/job_watch.h"

#include "printing/printing_service.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// The reasons that blame the job itself: its document cannot be read, decoded or printed, or
// the job is being given up. Such a job never comes out by waiting: a stopped queue that
// resumes does not restart it (CUPS leaves a job stopped by its filters' errors stopped for
// good), and a person restarting it by hand would print it beside the one sent again. Every
// other reason of a stopped job ("printer-stopped", "printer-stopped-partly",
// "resources-are-not-ready", "job-suspended...", "processing-to-stop-point") is its queue's or
// a person's doing, and the job prints once they are gone.
const QSet<QString> &ownErrors()
{
    static const QSet<QString> reasons{
        // The filters failed on the document (CUPS: "Job stopped due to filter errors").
        u"job-completed-with-errors"_s,
        u"errors-detected"_s,
        // The document, as it came.
        u"document-format-error"_s,
        u"document-unprintable-error"_s,
        u"unsupported-document-format"_s,
        u"unsupported-compression"_s,
        u"compression-error"_s,
        u"document-access-error"_s,
        u"document-password-error"_s,
        u"document-permission-error"_s,
        u"document-security-error"_s,
        // The document never arrived whole.
        u"submission-interrupted"_s,
        // The job's own attributes cannot be honoured.
        u"conflicting-attributes"_s,
        u"unsupported-attributes-or-values"_s,
        // On its way to aborted.
        u"aborted-by-system"_s,
    };
    return reasons;
}

} // namespace

PrintFailure serviceEnded()
{
    return PrintFailure(u"the printing service has ended"_s);
}

JobWatchPace JobWatchPace::forDirectPrint(std::chrono::milliseconds interval,
                                          std::chrono::milliseconds limit)
{
    JobWatchPace pace;
    pace.fastInterval = interval;
    pace.slowInterval = std::max(pace.slowInterval, interval);
    pace.limit = limit;
    return pace;
}

JobVerdict verdictOn(const JobStatus &status)
{
    switch (status.state) {
    case PrintJobState::Queued:
    case PrintJobState::Processing:
        return JobVerdict::Waiting;
    case PrintJobState::Stopped:
        for (const QString &reason : status.reasons) {
            if (ownErrors().contains(reason))
                return JobVerdict::Failed;
        }
        return JobVerdict::Waiting;
    case PrintJobState::Completed:
        return JobVerdict::Printed;
    case PrintJobState::Cancelled:
        return JobVerdict::Cancelled;
    case PrintJobState::Aborted:
        return JobVerdict::Failed;
    case PrintJobState::Unknown:
        return JobVerdict::Vanished;
    }
    return JobVerdict::Vanished;
}

QCoro::Task<WatchedJob> watchJob(PrintingService &printing, int jobId, JobWatchPace pace,
                                 std::function<bool()> stillWanted,
                                 std::function<void(const PrintFailure &)> onUnanswered)
{
    WatchedJob watched;
    QElapsedTimer watching;
    watching.start();
    while (true) {
        const std::chrono::milliseconds elapsed(watching.elapsed());
        if (pace.limit && elapsed >= *pace.limit) {
            watched.end = WatchedJob::End::StillWaiting;
            co_return watched;
        }
        // The printing system has just taken the job: the first look waits one interval.
        co_await QCoro::sleepFor(elapsed < pace.fastPeriod ? pace.fastInterval : pace.slowInterval);
        if (!stillWanted())
            co_return watched;
        auto asking = printing.jobStatus(jobId);
        const auto status = co_await std::move(asking);
        if (!stillWanted())
            co_return watched;
        if (!status.isOk()) {
            if (onUnanswered)
                onUnanswered(status.failure());
            continue;
        }
        watched.last = status.value();
        switch (verdictOn(watched.last)) {
        case JobVerdict::Waiting:
            continue;
        case JobVerdict::Printed:
            watched.end = WatchedJob::End::Printed;
            co_return watched;
        case JobVerdict::Vanished:
            watched.end = WatchedJob::End::Vanished;
            co_return watched;
        case JobVerdict::Cancelled:
            watched.end = WatchedJob::End::Cancelled;
            co_return watched;
        case JobVerdict::Failed:
            break;
        }
        // A job stopped by its own errors stays in its queue; cancelled, it cannot come out
        // later (restarted by hand) beside the one that replaces it.
        if (watched.last.state == PrintJobState::Stopped) {
            auto cancelling = printing.cancelJob(jobId);
            const auto cancelled = co_await std::move(cancelling);
            if (!stillWanted())
                co_return watched;
            // Not cancelled (the printing system cannot be reached): asked again at the next
            // look, so that nothing is sent again while the stopped job can still come out.
            if (!cancelled.isOk()) {
                if (onUnanswered)
                    onUnanswered(cancelled.failure());
                continue;
            }
        }
        watched.end = WatchedJob::End::Failed;
        co_return watched;
    }
}

QCoro::Task<Result<bool, PrintFailure>> printAndWatch(PrintingService &printing, DirectPrintJob job,
                                                      JobWatchPace pace,
                                                      std::function<bool()> stillWanted)
{
    auto creating = printing.createJob(std::move(job));
    const auto created = co_await std::move(creating);
    if (!created.isOk())
        co_return created.failure();
    if (!stillWanted())
        co_return serviceEnded();
    auto sending = printing.sendDocument(created.value());
    const auto sent = co_await std::move(sending);
    if (!sent.isOk())
        co_return sent.failure();
    if (!stillWanted())
        co_return serviceEnded();
    auto watching = watchJob(printing, created.value(), pace, stillWanted);
    const WatchedJob watched = co_await std::move(watching);
    switch (watched.end) {
    case WatchedJob::End::Printed:
    case WatchedJob::End::Vanished:
        co_return true;
    case WatchedJob::End::Cancelled:
    case WatchedJob::End::Failed:
    case WatchedJob::End::StillWaiting:
        co_return false;
    case WatchedJob::End::Abandoned:
        break;
    }
    co_return serviceEnded();
}

} // namespace quelmora
