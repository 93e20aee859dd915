#include "init_global_logger.h"

#include "console_log_output.h"
#include "file_log_output.h"
#include "logger.h"
#include "logger_init_error.h"
#include "memory_log_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace quelmora {

Logger *logger = nullptr;

namespace {

void createLogFile(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), error);
    if (error) {
        throw LoggerInitError(
            u"Cannot create the log file %1: its folder cannot be created (%2)"_s.arg(
                path, QString::fromLocal8Bit(error.message())));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw LoggerInitError(u"Cannot create the log file %1: %2"_s.arg(path, file.errorString()));
    }
}

// The memory output is process-wide and outlives every logger, which only borrows it.
std::shared_ptr<LogOutput> sharedMemoryOutput()
{
    return std::shared_ptr<LogOutput>(std::shared_ptr<LogOutput>(), MemoryLogOutput::instance());
}

} // namespace

QCoro::Task<> initGlobalLogger()
{
    co_await initGlobalLogger(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QCoro::Task<> initGlobalLogger(QString documentsFolder)
{
    if (documentsFolder.isEmpty())
        throw LoggerInitError(u"The documents folder was not found, so there is no place for the "
                              u"log file."_s);
    const QString path = logFilePath(documentsFolder);
    if (!QFileInfo::exists(path))
        createLogFile(path);

    auto created = std::make_unique<Logger>(
        LogRecordFormatter(), std::vector<std::shared_ptr<LogOutput>>{
                                  std::make_shared<ConsoleLogOutput>(),
                                  std::make_shared<FileLogOutput>(path), sharedMemoryOutput()});
    if (logger != nullptr)
        throw LoggerInitError(u"logger already initialised: the process-wide logger is set once"_s);
    // Never destroyed: log calls may come until the very end of the process, and the log file
    // stays open until then.
    logger = created.release();
    co_return;
}

QString logFilePath(const QString &documentsFolder)
{
    // Joined with a forward slash on every platform. Qt gives the Documents known folder of
    // Windows with forward slashes already; a folder handed over in Windows' own form is
    // turned alike. The file is opened without text mode, so lines end in a line feed there too.
    return QDir::fromNativeSeparators(documentsFolder) + u"/quelmora_dranvel.log"_s;
}

QString defaultLogFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QString() : logFilePath(folder);
}

Result<void, Problem> initGlobalLoggerAndWait()
{
    // The failure is caught inside a coroutine: QCoro::waitFor does not rethrow it.
    auto attempt = []() -> QCoro::Task<Result<void, Problem>> {
        try {
            co_await initGlobalLogger();
        } catch (const std::exception &error) {
            co_return Problem(QString::fromUtf8(error.what()));
        }
        co_return Result<void, Problem>();
    };
    return QCoro::waitFor(attempt());
}

} // namespace quelmora
