#pragma once

#include <QString>

namespace quelmora {

// What happens in the demo backend, one line per event on standard output, flushed at once so
// that whoever started the process sees it while it runs.
class EventLog
{
public:
    static void write(const QString &line);
};

} // namespace quelmora
