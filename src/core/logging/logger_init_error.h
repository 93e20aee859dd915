#pragma once

#include <QString>

#include <stdexcept>

namespace quelmora {

// Why the process-wide logger could not be set up; the text is meant for the operator.
class LoggerInitError : public std::runtime_error
{
public:
    explicit LoggerInitError(const QString &message);

    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

} // namespace quelmora
