#pragma once

#include <QElapsedTimer>
#include <QString>
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

// The figures of one benchmark run that its ratios are made of: each benchmark puts down its
// mean wall time per iteration (or a part of it) under a name, and the program's figures are
// printed at the end as ratios to their floors, all from the same run.
class RunFigures
{
public:
    // Starts timing a benchmark's loop.
    [[nodiscard]] static QElapsedTimer started();
    // Puts down the mean of the loop timed since started over the benchmark's iterations; nothing
    // for a benchmark that failed.
    void putMean(const std::string &name, const QElapsedTimer &loop, const benchmark::State &state);
    // Puts down a total over the benchmark's iterations as its mean per iteration.
    void putTotal(const std::string &name, double totalMs, const benchmark::State &state);
    void put(const std::string &name, double ms) { m_ms[name] = ms; }
    [[nodiscard]] std::optional<double> ms(const std::string &name) const;

    // Prints "label: numerator ms / denominator ms = ratio", for the figures this run has.
    void printRatio(const QString &label, const std::string &numerator,
                    const std::string &denominator) const;

private:
    std::map<std::string, double> m_ms;
};
