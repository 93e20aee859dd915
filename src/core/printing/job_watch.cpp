/*
 * Carries a print from its submission to the end of its job, reaching the service only through the
 * callables it is given. These may refer to a destroyed service, so stillWanted() is asked before
 * each call to watch() or askState().
 */
#include "printing/job_watch.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

namespace quelmora {

PrintFailure serviceEnded()
{
    return PrintFailure(QStringLiteral("the printing service has ended"));
}

QCoro::Task<Result<bool, PrintFailure>>
followSubmission(QCoro::Task<Result<int, PrintFailure>> submitting,
                 std::function<bool()> stillWanted, std::function<QCoro::Task<bool>(int)> watch)
{
    const auto submitted = co_await std::move(submitting);
    if (!submitted.isOk())
        co_return submitted.failure();
    if (!stillWanted())
        co_return serviceEnded();
    auto watching = watch(submitted.value());
    co_return co_await std::move(watching);
}

QCoro::Task<bool>
watchJobToItsEnd(std::function<QCoro::Task<Result<PrintJobState, PrintFailure>>()> askState,
                 std::function<bool()> stillWanted, std::chrono::milliseconds interval,
                 std::chrono::milliseconds limit)
{
    QElapsedTimer watching;
    watching.start();
    while (true) {
        // The limit is checked between rounds, not during the sleep: with a 500 ms interval, a
        // 1200 ms limit and instant answers, the state is asked at about 500, 1000 and 1500 ms.
        if (!stillWanted() || std::chrono::milliseconds(watching.elapsed()) >= limit)
            co_return false;
        // The printing system has just taken the document: the first look waits one interval.
        co_await QCoro::sleepFor(interval);
        if (!stillWanted())
            co_return false;
        const auto state = co_await askState();
        // Returns to the limit check, so a state that stays unreadable still ends the watch.
        if (!state.isOk())
            continue;
        switch (state.value()) {
        case PrintJobState::Completed:
            co_return true;
        case PrintJobState::Cancelled:
        case PrintJobState::Aborted:
        case PrintJobState::Unknown:
            co_return false;
        case PrintJobState::Queued:
        case PrintJobState::Processing:
            break;
        }
    }
}

} // namespace quelmora
