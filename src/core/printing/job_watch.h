#pragma once

#include "common/result.h"
#include "printing/print_failure.h"
#include "printing/print_job_state.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace quelmora {

// Follows a submitted job to its end for a printing service's direct print: asks for its state
// every interval, the first time one interval after the submission, for the watch limit at
// most. Yields true when the job was printed; false when it was cancelled, aborted or is no
// longer known, when the limit has passed (the job stays in its queue) or as soon as
// stillWanted() says the service has gone. A state that cannot be read is asked for again at
// the next interval. While waiting it holds only a timer.
[[nodiscard]] QCoro::Task<bool>
watchJobToItsEnd(std::function<QCoro::Task<Result<PrintJobState, PrintFailure>>()> askState,
                 std::function<bool()> stillWanted, std::chrono::milliseconds interval,
                 std::chrono::milliseconds limit);

// What a step of a printing service reports when it resumes after the service has been
// destroyed (the program's state taken down while the event loop runs on).
[[nodiscard]] PrintFailure serviceEnded();

// A direct print: waits for the submission, then follows the job with watch() to its end,
// unless stillWanted() says the service has gone meanwhile.
[[nodiscard]] QCoro::Task<Result<bool, PrintFailure>>
followSubmission(QCoro::Task<Result<int, PrintFailure>> submitting,
                 std::function<bool()> stillWanted, std::function<QCoro::Task<bool>(int)> watch);

} // namespace quelmora
