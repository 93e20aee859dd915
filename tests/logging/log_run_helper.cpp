// Stands in for the program in the logger's tests: sets up the process-wide logger the way
// start-up does, logs one error and ends.
//   log_run_helper MESSAGE [--abrupt-exit]   log MESSAGE; with --abrupt-exit end without any
//                                            clean-up, as when the process is killed
//   log_run_helper --failing-output MESSAGE  log through an output that throws
#include "logging/init_global_logger.h"
#include "logging/logger.h"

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
    logger->error(arguments.at(1));
    if (arguments.contains(u"--abrupt-exit"_s))
        std::_Exit(0);
    return 0;
}
