#pragma once

#include "logging/log_level.h"
#include "logging/logger.h"
#include "logging/memory_log_output.h"

#include <QString>
#include <QStringList>

#include <memory>

// The process-wide logger for a test: while this object lives, every record goes into memory
// (without colours), where the test reads it; the logger set before it comes back when it goes.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Every line written since the capture began or was last cleared, oldest first.
    [[nodiscard]] QStringList lines() const { return m_output->logLines(); }
    // The same lines joined by line feeds.
    [[nodiscard]] QString text() const { return lines().join(u'\n'); }
    void clear() { m_output->clearLogLines(); }

    // The messages of the records logged at level whose message contains text (all of that
    // level when text is empty).
    [[nodiscard]] QStringList logged(quelmora::LogLevel level, const QString &text = {}) const;

private:
    std::shared_ptr<quelmora::MemoryLogOutput> m_output;
    std::unique_ptr<quelmora::Logger> m_logger;
    quelmora::Logger *m_previous = nullptr;
};
