#pragma once

#include "log_level.h"
#include "log_output.h"
#include "log_record_formatter.h"

#include <QRecursiveMutex>
#include <QString>

#include <cstdio>
#include <memory>
#include <source_location>
#include <vector>

namespace quelmora {

// Turns each log call into one record and hands it to every output in turn. A call never fails:
// an output that throws is reported on the failure stream and the outputs after it miss that
// record.
//
// Calls may come from any thread (Qt's own messages arrive on the thread that printed them):
// one record at a time goes through the outputs, whole, so records of several threads never
// interleave in the file, on standard output or in the memory buffer.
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
    // Same as log(), with the caller already described (describeCallSite); an empty
    // description leaves the call-stack line out.
    void logWithCallSite(LogLevel level, const QString &message, const QString &callSite);

    // True while this thread is inside a log call of any logger: whatever Qt prints meanwhile
    // (from an output) must not come back into a logger.
    [[nodiscard]] static bool isWritingOnThisThread();

    // Records below this level are dropped.
    [[nodiscard]] LogLevel level() const { return m_level; }

private:
    void reportFailure(const LogOutput &output, const QString &error, const QString &callSite);

    LogRecordFormatter m_formatter;
    std::vector<std::shared_ptr<LogOutput>> m_outputs;
    LogLevel m_level;
    std::FILE *m_failureStream;
    // Recursive, so that an output which logs does not deadlock its own thread.
    QRecursiveMutex m_mutex;
};

// The process-wide logger; null until initGlobalLogger (init_global_logger.h) has set it.
extern Logger *logger;

} // namespace quelmora
