#pragma once

#include "log_level.h"

#include <QStringList>

#include <source_location>

namespace quelmora {

// Turns one log call into the lines of its record: a box of borders around the caller's
// description and the message lines, each line wrapped in the level's colour.
class LogRecordFormatter
{
public:
    explicit LogRecordFormatter(bool colours = true);

    [[nodiscard]] QStringList format(LogLevel level, const QString &message,
                                     const std::source_location &where) const;
    // Same, with the caller already described; an empty description leaves out the call-stack
    // line and the divider under it.
    [[nodiscard]] QStringList format(LogLevel level, const QString &message,
                                     const QString &callSite) const;

    [[nodiscard]] bool colours() const { return m_colours; }

private:
    bool m_colours;
};

} // namespace quelmora
