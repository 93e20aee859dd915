#include "log_level.h"

using namespace Qt::StringLiterals;

namespace quelmora {

QString levelSymbol(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return {};
    case LogLevel::Debug:
        return u"\U0001F41B"_s; // bug
    case LogLevel::Info:
        return u"\U0001F4A1"_s; // light bulb
    case LogLevel::Warning:
        return u"\u26A0\uFE0F"_s; // warning sign, emoji presentation
    case LogLevel::Error:
        return u"\u26D4"_s; // no entry
    case LogLevel::Fatal:
        return u"\U0001F47E"_s; // alien monster
    }
    return {};
}

std::optional<int> levelColour(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return 244;
    case LogLevel::Debug:
        return std::nullopt;
    case LogLevel::Info:
        return 12;
    case LogLevel::Warning:
        return 208;
    case LogLevel::Error:
        return 196;
    case LogLevel::Fatal:
        return 199;
    }
    return std::nullopt;
}

} // namespace quelmora
