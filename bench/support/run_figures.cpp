/*
 * Turns the timings of benchmark loops into mean milliseconds per iteration, kept by name, and
 * prints the ratio of two of them.
 */
#include "run_figures.h"

#include <cstdio>

QElapsedTimer RunFigures::started()
{
    QElapsedTimer timer;
    timer.start();
    return timer;
}

void RunFigures::putMean(const std::string &name, const QElapsedTimer &loop,
                         const benchmark::State &state)
{
    // Nanoseconds become milliseconds: 3,000,000,000 ns is 3000 ms, which over 1500 iterations is
    // stored as 2 ms.
    putTotal(name, double(loop.nsecsElapsed()) / 1e6, state);
}

void RunFigures::putTotal(const std::string &name, double totalMs, const benchmark::State &state)
{
    // Without iterations there is nothing to divide by. A name put down again replaces its earlier
    // figure.
    if (!state.error_occurred() && state.iterations() > 0)
        m_ms[name] = totalMs / double(state.iterations());
}

std::optional<double> RunFigures::ms(const std::string &name) const
{
    const auto found = m_ms.find(name);
    if (found == m_ms.end())
        return std::nullopt;
    return found->second;
}

void RunFigures::printRatio(const QString &label, const std::string &numerator,
                            const std::string &denominator) const
{
    const auto top = ms(numerator);
    const auto bottom = ms(denominator);
    if (!top || !bottom || *bottom <= 0)
        return;
    std::printf("%-58s %8.3f ms / %8.3f ms = %6.3f\n", qPrintable(label), *top, *bottom,
                *top / *bottom);
}
