#pragma once

#include <QString>
#include <QStringList>

namespace quelmora {

// One place that log records go to. An output that throws while handling a record has failed
// on it; the logger reports that and the outputs after it miss the record.
class LogOutput
{
public:
    virtual ~LogOutput();

    // Receives every line of one record, in order.
    virtual void write(const QStringList &lines) = 0;
    // Names the output in failure reports.
    [[nodiscard]] virtual QString name() const = 0;

protected:
    LogOutput() = default;
    LogOutput(const LogOutput &) = default;
    LogOutput &operator=(const LogOutput &) = default;
};

} // namespace quelmora
