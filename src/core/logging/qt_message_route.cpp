#include "qt_message_route.h"

#include "call_site.h"
#include "logger.h"

#include <QMutexLocker>

#include <atomic>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// Plain constant-initialised objects with nothing to destroy: Qt may print during the static
// destruction at the very end of the process, after every other object is gone.
QBasicMutex routeMutex; // guards the three below; held while a message is logged
Logger *routeTarget = nullptr;
bool routeInstalled = false;
std::atomic<QtMessageHandler> previousHandler{nullptr};

QString callSiteOf(const QMessageLogContext &context)
{
    if (context.function == nullptr)
        return {};
    return describeCallSite(context.function, context.file != nullptr ? context.file : "",
                            context.line);
}

// True when the message went into the log. A message that Qt prints while this handler runs on
// the same thread never comes here: Qt writes it straight to standard error. One printed while
// the program's own log call is writing would.
bool logQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (Logger::isWritingOnThisThread())
        return false;
    const QMutexLocker lock(&routeMutex);
    if (routeTarget == nullptr)
        return false;
    routeTarget->logWithCallSite(logLevelOfQtMessage(type),
                                 qtMessageText(context.category, message), callSiteOf(context));
    return true;
}

void handleQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (logQtMessage(type, context, message))
        return;
    if (const QtMessageHandler previous = previousHandler.load())
        previous(type, context, message);
}

} // namespace

void routeQtMessagesTo(Logger &target)
{
    const QMutexLocker lock(&routeMutex);
    routeTarget = &target;
    // Installed once: a second install would take this handler for the previous one.
    if (!routeInstalled) {
        previousHandler = qInstallMessageHandler(handleQtMessage);
        routeInstalled = true;
    }
}

void stopRoutingQtMessages()
{
    const QMutexLocker lock(&routeMutex);
    if (!routeInstalled)
        return;
    routeTarget = nullptr;
    routeInstalled = false;
    // The previous handler stays known: a message on another thread that has just found nothing
    // routed is still passed on to it.
    qInstallMessageHandler(previousHandler.load());
}

LogLevel logLevelOfQtMessage(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::Debug;
    case QtInfoMsg:
        return LogLevel::Info;
    case QtWarningMsg:
        return LogLevel::Warning;
    case QtCriticalMsg:
        return LogLevel::Error;
    case QtFatalMsg:
        return LogLevel::Fatal;
    }
    return LogLevel::Warning;
}

QString qtMessageText(const char *category, const QString &message)
{
    const QString name =
        category != nullptr && *category != '\0' ? QString::fromUtf8(category) : u"default"_s;
    return u'[' + name + u"] "_s + message;
}

} // namespace quelmora
