#include "logger.h"

#include "call_site.h"
#include "stack_trace.h"

#include <QMutexLocker>

#include <exception>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// How deep this thread is in log calls.
thread_local int writingDepth = 0;

class WritingScope
{
public:
    WritingScope() { ++writingDepth; }
    ~WritingScope() { --writingDepth; }
    WritingScope(const WritingScope &) = delete;
    WritingScope &operator=(const WritingScope &) = delete;
};

} // namespace

Logger::Logger(LogRecordFormatter formatter, std::vector<std::shared_ptr<LogOutput>> outputs,
               LogLevel level, std::FILE *failureStream)
    : m_formatter(formatter)
    , m_outputs(std::move(outputs))
    , m_level(level)
    , m_failureStream(failureStream)
{}

void Logger::log(LogLevel level, const QString &message, std::source_location where)
{
    if (level < m_level)
        return;
    logWithCallSite(level, message, describeCallSite(where));
}

void Logger::logWithCallSite(LogLevel level, const QString &message, const QString &callSite)
{
    if (level < m_level)
        return;
    const WritingScope writing;
    const QStringList lines = m_formatter.format(level, message, callSite);
    const QMutexLocker lock(&m_mutex);
    for (const std::shared_ptr<LogOutput> &output : m_outputs) {
        try {
            output->write(lines);
        } catch (const std::exception &failure) {
            reportFailure(*output, QString::fromLocal8Bit(failure.what()), callSite);
            return;
        } catch (...) {
            reportFailure(*output, u"unknown exception"_s, callSite);
            return;
        }
    }
}

bool Logger::isWritingOnThisThread()
{
    return writingDepth > 0;
}

void Logger::trace(const QString &message, std::source_location where)
{
    log(LogLevel::Trace, message, where);
}

void Logger::debug(const QString &message, std::source_location where)
{
    log(LogLevel::Debug, message, where);
}

void Logger::info(const QString &message, std::source_location where)
{
    log(LogLevel::Info, message, where);
}

void Logger::warning(const QString &message, std::source_location where)
{
    log(LogLevel::Warning, message, where);
}

void Logger::error(const QString &message, std::source_location where)
{
    log(LogLevel::Error, message, where);
}

void Logger::fatal(const QString &message, std::source_location where)
{
    log(LogLevel::Fatal, message, where);
}

void Logger::reportFailure(const LogOutput &output, const QString &error, const QString &callSite)
{
    QString caller = callSite;
    if (caller.isEmpty())
        caller = u"an unknown caller"_s;
    QString report = u"Log output \"%1\" failed on a record logged from %2: %3\n"_s.arg(
        output.name(), caller, error);
    const QStringList frames = nativeStackTrace();
    if (!frames.isEmpty())
        report += u"Stack trace:\n  "_s + frames.join(u"\n  "_s) + u'\n';
    const QByteArray text = report.toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), m_failureStream);
    std::fflush(m_failureStream);
}

} // namespace quelmora
