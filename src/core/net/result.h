/*
 * Keeps a value or a failure in one variant whose index tells which. Both constructors convert
 * implicitly, so a function can return either directly; the caller must test isOk() before reading
 * a side.
 */
#pragma once

#include "net/request_failure.h"

#include <QtGlobal>

#include <utility>
#include <variant>

namespace quelmora {

// Either a value or the failure that prevented it: a RequestFailure unless another kind is
// named.
template<typename T, typename Failure = RequestFailure>
class Result
{
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {}
    Result(Failure failure)
        : m_state(std::in_place_index<1>, std::move(failure))
    {}

    [[nodiscard]] bool isOk() const { return m_state.index() == 0; }
    explicit operator bool() const { return isOk(); }

    [[nodiscard]] const T &value() const &
    {
        Q_ASSERT(isOk());
        return std::get<0>(m_state);
    }
    [[nodiscard]] T &value() &
    {
        Q_ASSERT(isOk());
        return std::get<0>(m_state);
    }
    // Chosen for an expiring result, as in std::move(body).value(), and lets the value be moved
    // out instead of copied.
    [[nodiscard]] T &&value() &&
    {
        Q_ASSERT(isOk());
        return std::get<0>(std::move(m_state));
    }
    [[nodiscard]] const Failure &failure() const
    {
        Q_ASSERT(!isOk());
        return std::get<1>(m_state);
    }

    // Goes through value(), so the result must be ok here too.
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }
    const T &operator*() const & { return value(); }

private:
    std::variant<T, Failure> m_state;
};

} // namespace quelmora
