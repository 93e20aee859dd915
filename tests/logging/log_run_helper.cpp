// Stands in for the program in the logger's tests: sets up the process-wide logger the way
// start-up does, logs one error and ends.
//   log_run_helper MESSAGE [--abrupt-exit]   log MESSAGE; with --abrupt-exit end without any
//                                            clean-up, as when the process is killed
//   log_run_helper --failing-output MESSAGE  log through an output that throws
//   log_run_helper --qt-fatal MESSAGE        route Qt's messages to the log, then qFatal(MESSAGE)
//   log_run_helper --trace MESSAGE           route Qt's messages to the log, trace MESSAGE in
//                                            "quelmora.net" and "traza de Qt" in "qt.helper" at
//                                            debug level, then log the error "fin de la traza"
#include "logging/init_global_logger.h"
#include "logging/log_categories.h"
#include "logging/logger.h"
#include "logging/qt_message_route.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

class ThrowingOutput : public LogOutput
{
public:
    void write(const QStringList &) override { throw std::runtime_error("impresora en llamas"); }
    [[nodiscard]] QString name() const override { return u"throwing"_s; }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        return 2;

    if (arguments.at(1) == u"--failing-output"_s) {
        Logger failing(LogRecordFormatter(), {std::make_shared<ThrowingOutput>()});
        failing.error(arguments.value(2));
        std::puts("log call returned");
        return 0;
    }

    if (const auto logging = initGlobalLoggerAndWait(); !logging) {
        std::fprintf(stderr, "%s\n", qPrintable(logging.failure().message()));
        return 1;
    }
    if (arguments.at(1) == u"--qt-fatal"_s) {
        routeQtMessagesTo(*logger);
        qFatal("%s", qUtf8Printable(arguments.value(2)));
    }
    if (arguments.at(1) == u"--trace"_s) {
        routeQtMessagesTo(*logger);
        qCDebug(lcNet).noquote() << arguments.value(2);
        // Qt keeps the debug messages of its own "qt." categories off unless a rule says so.
        const QLoggingCategory qtCategory("qt.helper");
        qCDebug(qtCategory, "traza de Qt");
        logger->error(u"fin de la traza"_s);
        return 0;
    }
    logger->error(arguments.at(1));
    if (arguments.contains(u"--abrupt-exit"_s))
        std::_Exit(0);
    return 0;
}
