#pragma once

#include "log_level.h"

#include <QString>
#include <QtGlobal>

namespace quelmora {

class Logger;

// Qt's own messages in the program's log. While routed, every message that Qt's logging rules
// let through (qDebug to qFatal, of Qt's categories, of the program's in log_categories.h and of
// "default") becomes one record of the target logger, on standard output, in the log file and
// in the console panel alike. Levels: debug gives debug, info info, warning warning, critical
// error and fatal fatal (Qt ends the process once the record is written). The message text is led
// by its category in brackets, "[qt.core.qobject.connect] QObject::connect: ..."; the
// call-stack line names the function that printed it where Qt passes it on (the program's own
// code, built with QT_MESSAGELOGCONTEXT) and is left out where it does not (Qt's libraries; QML
// messages carry their file and line in their text).
//
// Messages come from any thread. Every message while nothing is routed goes to the handler Qt
// had before, which writes it to standard error. So does one printed while its thread is
// writing a record (an output that makes Qt warn; inside this handler Qt itself writes it to
// standard error): the log never feeds itself.
void routeQtMessagesTo(Logger &target);
// Gives Qt's messages back to the handler Qt had before the route (replacing any installed
// since); a message being logged on another thread is finished first. Does nothing when nothing
// is routed.
void stopRoutingQtMessages();

// The level of the records that Qt's messages of that type become.
[[nodiscard]] LogLevel logLevelOfQtMessage(QtMsgType type);
// The text of the record for a message of that category (null for none, written "default").
[[nodiscard]] QString qtMessageText(const char *category, const QString &message);

} // namespace quelmora
