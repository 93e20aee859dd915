#pragma once

#include <QString>

#include <optional>

namespace quelmora {

// Severity of a log record, from lowest to highest.
enum class LogLevel { Trace, Debug, Info, Warning, Error, Fatal };

// The symbol that starts each message line of a record (without its trailing blank); empty for
// trace, whose lines start with the blank alone.
[[nodiscard]] QString levelSymbol(LogLevel level);

// Foreground colour of the level as an index into the 256-colour ANSI palette; none for debug.
[[nodiscard]] std::optional<int> levelColour(LogLevel level);

} // namespace quelmora
