/*
 * Swaps the global logger for one that writes to memory and puts the former one back on
 * destruction; logged() picks messages out of the captured lines by their level prefix.
 */
#include "log_capture.h"

using namespace Qt::StringLiterals;
using namespace quelmora;

LogCapture::LogCapture()
    : m_output(std::make_shared<MemoryLogOutput>())
    , m_logger(std::make_unique<Logger>(LogRecordFormatter(false),
                                        std::vector<std::shared_ptr<LogOutput>>{m_output}))
    , m_previous(logger)
{
    logger = m_logger.get();
}

LogCapture::~LogCapture()
{
    // If another logger has been installed since, it stays in place.
    if (logger == m_logger.get())
        logger = m_previous;
}

QStringList LogCapture::logged(LogLevel level, const QString &text) const
{
    // A record's message line reads "│ <level symbol> <message>".
    const QString prefix = u"\u2502 "_s + levelSymbol(level) + u' ';
    QStringList messages;
    for (const QString &line : lines()) {
        if (line.startsWith(prefix) && line.contains(text))
            messages.append(line.mid(prefix.size()).trimmed());
    }
    return messages;
}
