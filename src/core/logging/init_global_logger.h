#pragma once

#include "common/problem.h"
#include "common/result.h"

#include <QString>

#include <qcorotask.h>

namespace quelmora {

// Sets the process-wide `logger` (logger.h): creates the log file "quelmora_dranvel.log" in the
// user's documents folder when it is missing, then makes the logger with its console, file and
// memory outputs. Fails with LoggerInitError when the documents folder is unknown, the file
// cannot be created, or the logger has been set already (the first one stays).
QCoro::Task<> initGlobalLogger();
// Same, with the documents folder given.
QCoro::Task<> initGlobalLogger(QString documentsFolder);
// The log file in a documents folder: "quelmora_dranvel.log" (rotated files beside it, see
// FileLogOutput).
[[nodiscard]] QString logFilePath(const QString &documentsFolder);
// The log file in the user's documents folder; empty when that folder is unknown.
[[nodiscard]] QString defaultLogFilePath();
// Start-up's form: runs initGlobalLogger() to its end; fails with the text of what it threw.
[[nodiscard]] Result<void, Problem> initGlobalLoggerAndWait();

} // namespace quelmora
