#pragma once

#include <QtGlobal>

#include <optional>
#include <utility>
#include <variant>

namespace quelmora {

// Either a value or the failure that prevented it. The core reports every failure this way:
// each area names its own failure type (RequestFailure, PrintFailure, Problem), and net/result.h
// makes RequestFailure the default for the requests.
template<typename T, typename Failure>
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
    // By value from a temporary, so that `const auto &x = f().value();` cannot dangle.
    [[nodiscard]] T value() &&
    {
        Q_ASSERT(isOk());
        return std::get<0>(std::move(m_state));
    }
    [[nodiscard]] const Failure &failure() const
    {
        Q_ASSERT(!isOk());
        return std::get<1>(m_state);
    }

    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }
    const T &operator*() const & { return value(); }
    T operator*() && { return std::move(*this).value(); }

private:
    std::variant<T, Failure> m_state;
};

// An operation that yields nothing but may fail: a default-made result is a success.
template<typename Failure>
class Result<void, Failure>
{
public:
    Result() = default;
    Result(Failure failure)
        : m_failure(std::move(failure))
    {}

    [[nodiscard]] bool isOk() const { return !m_failure.has_value(); }
    explicit operator bool() const { return isOk(); }

    [[nodiscard]] const Failure &failure() const
    {
        Q_ASSERT(!isOk());
        return *m_failure;
    }

private:
    std::optional<Failure> m_failure;
};

} // namespace quelmora
