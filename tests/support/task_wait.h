#pragma once

#include <QCoro/QCoroTask>

#include <optional>

namespace TestSupport {

template<typename T>
QCoro::Task<std::optional<T>> asOptional(QCoro::Task<T> task)
{
    co_return co_await std::move(task);
}

// Runs the event loop until the task completes and returns its result. Works for results that
// have no default constructor.
template<typename T>
T waitForTask(QCoro::Task<T> task)
{
    return *QCoro::waitFor(asOptional(std::move(task)));
}

} // namespace TestSupport
