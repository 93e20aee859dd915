#include "logger_init_error.h"

LoggerInitError::LoggerInitError(const QString &message)
    : std::runtime_error(message.toStdString())
{}
