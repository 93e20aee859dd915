#pragma once

#include "common/result.h"
#include "printing/direct_print_job.h"
#include "printing/print_failure.h"
#include "printing/print_job_state.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace quelmora {

class PrintingService;

// What a job's status means for whoever handed it over; one meaning for each state, the same
// for tickets, reprints and the test page.
enum class JobVerdict {
    Waiting,   // queued, printing, or stopped only because its printer or queue is stopped
    Printed,   // completed
    Vanished,  // no longer known to the printing system: counted as printed, never sent again
    Cancelled, // cancelled by a person or a tool: not sent again
    Failed,    // aborted, or stopped by its own errors (the document could not be printed)
};

// The verdict on one status: a pure function, tested as a table.
[[nodiscard]] JobVerdict verdictOn(const JobStatus &status);

// How often a job is asked for its state: often at first, then at a slower pace; and for how
// long at most (none: until it ends).
struct JobWatchPace
{
    std::chrono::milliseconds fastInterval{500};
    std::chrono::milliseconds fastPeriod = std::chrono::minutes(2);
    std::chrono::milliseconds slowInterval = std::chrono::seconds(5);
    std::optional<std::chrono::milliseconds> limit;

    // A direct print's pace: every interval for the fast period, then every slow interval (or
    // every interval, when that is slower), up to the limit.
    [[nodiscard]] static JobWatchPace forDirectPrint(std::chrono::milliseconds interval,
                                                     std::chrono::milliseconds limit);
};

// How a watched job ended.
struct WatchedJob
{
    enum class End {
        Printed,
        Vanished,
        Cancelled,
        // Failed by its own errors or aborted; a job stopped by its errors has been cancelled by
        // the watch, so that it cannot come out later beside the one that replaces it.
        Failed,
        // Still waiting when the limit passed; the job stays in its queue.
        StillWaiting,
        // The service or the caller went away first.
        Abandoned,
    };
    End end = End::Abandoned;
    // The last status read, with the printing system's reasons; a default JobStatus when none
    // was read.
    JobStatus last;
};

// Follows a job to its end: asks for its status one fast interval after the call, then at the
// pace's intervals. A status that cannot be read is asked for again; onUnanswered (when given)
// hears of every such failure, and of a cancellation of a failed job that the printing system
// refused (the watch still ends as Failed). stillWanted() is asked after every wait; false ends
// the watch as Abandoned. While waiting it holds only a timer.
[[nodiscard]] QCoro::Task<WatchedJob>
watchJob(PrintingService &printing, int jobId, JobWatchPace pace, std::function<bool()> stillWanted,
         std::function<void(const PrintFailure &)> onUnanswered = {});

// A direct print on printing: createJob(), sendDocument(), then watchJob() at pace. Yields true
// when the job printed or vanished, false when it was cancelled, failed or was still waiting
// at the limit; fails with the failure of a step, or with serviceEnded() once stillWanted()
// says the service has gone.
[[nodiscard]] QCoro::Task<Result<bool, PrintFailure>>
printAndWatch(PrintingService &printing, DirectPrintJob job, JobWatchPace pace,
              std::function<bool()> stillWanted);

// What a step of a printing service reports when it resumes after the service has been
// destroyed (the program's state taken down while the event loop runs on).
[[nodiscard]] PrintFailure serviceEnded();

} // namespace quelmora
