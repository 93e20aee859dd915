#pragma once

#include "log_level.h"
#include "log_output.h"
#include "log_record_formatter.h"

#include <QString>

#include <cstdio>
#include <memory>
#include <source_location>
#include <vector>

namespace quelmora {

// Turns each log call into one record and hands it to every output in turn. A call never fails:
// an output that throws is reported on the failure stream and the outputs after it miss that
// record.
class Logger
{
public:
    Logger(LogRecordFormatter formatter, std::vector<std::shared_ptr<LogOutput>> outputs,
           LogLevel level = LogLevel::Trace, std::FILE *failureStream = stdout);
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    // `where` is the caller: leave it to its default.
    void log(LogLevel level, const QString &message,
             std::source_location where = std::source_location::current());
    void trace(const QString &message,
               std::source_location where = std::source_location::current());
    void debug(const QString &message,
               std::source_location where = std::source_location::current());
    void info(const QString &message, std::source_location where = std::source_location::current());
    void warning(const QString &message,
                 std::source_location where = std::source_location::current());
    void error(const QString &message,
               std::source_location where = std::source_location::current());
    void fatal(const QString &message,
               std::source_location where = std::source_location::current());

    // Records below this level are dropped.
    [[nodiscard]] LogLevel level() const { return m_level; }

private:
    void reportFailure(const LogOutput &output, const QString &error,
                       const std::source_location &where);

    LogRecordFormatter m_formatter;
    std::vector<std::shared_ptr<LogOutput>> m_outputs;
    LogLevel m_level;
    std::FILE *m_failureStream;
};

// The process-wide logger; null until initGlobalLogger (init_global_logger.h) has set it.
extern Logger *logger;

} // namespace quelmora
