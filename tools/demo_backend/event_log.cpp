/*
 * Prefixes each event with the local wall-clock time, as in "09:05:07 text", and writes it to
 * stdout.
 */
#include "event_log.h"

#include <QTime>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace quelmora {

void EventLog::write(const QString &line)
{
    const QString stamped = QTime::currentTime().toString(u"HH:mm:ss"_s) + u' ' + line;
    std::fputs(qPrintable(stamped), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace quelmora
