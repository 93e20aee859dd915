#include "logger_init_error.h"

namespace quelmora {

LoggerInitError::LoggerInitError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

} // namespace quelmora
