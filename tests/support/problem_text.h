#pragma once

#include "common/problem.h"
#include "common/result.h"

#include <QString>

#include <optional>

// What a result failed with, empty when it succeeded: the message for QVERIFY2 beside isOk(),
// which evaluates its message whether or not the check fails.
template<typename T>
QString problemText(const quelmora::Result<T, quelmora::Problem> &result)
{
    return result ? QString() : result.failure().message();
}

// Checks that an operation succeeded, with its problem as the test's message when it did not.
// The operation runs once.
#define VERIFY_OK(operation)                                                                       \
    do {                                                                                           \
        const auto outcome_ = (operation);                                                         \
        QVERIFY2(outcome_.isOk(), qPrintable(problemText(outcome_)));                              \
    } while (false)

// The same for a problem that may have happened.
inline QString problemText(const std::optional<quelmora::Problem> &problem)
{
    return problem ? problem->message() : QString();
}
