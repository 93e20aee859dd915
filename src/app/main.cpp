#include "command_line.h"
#include "headless_run.h"
#include "logging/init_global_logger.h"
#include "logging/logger.h"
#include "logging/qt_message_route.h"
#include "net/endpoint_settings.h"
#include "program.h"
#include "program_tray.h"
#include "setup_commands.h"
#include "single_instance.h"
#include "startup_failure.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

using namespace Qt::StringLiterals;
using namespace quelmora;

int main(int argc, char *argv[])
{
    // --help, --version and the run without a window need no display, so only a run with a
    // window gets a QApplication.
    const bool withoutWindow = asksForRunWithoutWindow(argc, argv);
    const std::unique_ptr<QCoreApplication> app =
        withoutWindow || asksOnlyForInformation(argc, argv)
            ? std::make_unique<QCoreApplication>(argc, argv)
            : std::make_unique<QApplication>(argc, argv);
    Program::configureApplication();

    QCommandLineParser parser;
    addProgramOptions(parser);
    parser.process(*app);
    const auto endpoints =
        EndpointSettings::resolve(parser, QProcessEnvironment::systemEnvironment());
    if (!endpoints)
        return reportStartupFailure(u"Configuración no válida: "_s, endpoints.failure());
    if (SetupCommands::isAsked(parser))
        return SetupCommands::run(parser, *endpoints);
    if (parser.isSet(u"headless"_s))
        return runHeadless(parser, *endpoints);

    // A second copy would print every ticket again: it hands over to the running one before it
    // opens the log, the journal or anything that polls.
    SingleInstance instance;
    if (instance.yieldsToRunningInstance()) {
        // Standard error said it already; whoever started the window looks at the screen.
        if (instance.runningInstanceHasNoWindow())
            tellOperator(SingleInstance::runningWithoutWindowMessage());
        return 0;
    }

    // Nothing is shown before the logger exists.
    if (const auto logging = initGlobalLoggerAndWait(); !logging)
        return reportStartupFailure(u"No se pudo crear el archivo de registro: "_s,
                                    logging.failure());
    // Qt's own messages (QML, SQL, TLS, ...) join the log from here on; until now they went to
    // standard error.
    routeQtMessagesTo(*logger);

    Program program(*endpoints);
    // Read before any screen can hand it a ticket; without it printing goes on in memory.
    if (const auto journal = program.openJournal(); !journal)
        reportStartupProblem(u"Historial de impresiones en memoria: "_s, journal.failure());
    if (const auto loaded = program.load(); !loaded)
        return reportStartupFailure(u"No se pudo abrir la ventana: "_s, loaded.failure());
    QObject::connect(&instance, &SingleInstance::showRequested, &instance,
                     [&program] { program.showAndRaise(); });
    instance.setStatusSource([&program] { return program.root().health().statusLines(); });
    // Where the desktop has a tray, closing the window while displays poll keeps printing.
    std::unique_ptr<ProgramTray> tray;
    if (ProgramTray::isAvailable() && program.window())
        tray = std::make_unique<ProgramTray>(program.root().health(), *program.window());
    return QApplication::exec();
}
