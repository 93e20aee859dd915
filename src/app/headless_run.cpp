#include "headless_run.h"

#include "headless_program.h"
#include "logging/init_global_logger.h"
#include "logging/logger.h"
#include "logging/qt_message_route.h"
#include "net/endpoint_settings.h"
#include "password_file.h"
#include "single_instance.h"
#include "stores/keychain_credential_store.h"
#include "termination_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// Status for a run that cannot start as set up: systemd does not restart it over and over.
constexpr int setUpProblemStatus = 2;

int fail(int status, const QString &reason)
{
    std::fprintf(stderr, "quelmora-print-server: %s\n", qUtf8Printable(reason));
    return status;
}

} // namespace

int runHeadless(const QCommandLineParser &parser, const EndpointSettings &endpoints)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString option = parser.value(u"password-file"_s);
    const QString path = PasswordFile::locate(option, environment);
    if (path.isEmpty() && !KeychainCredentialStore::isReachable())
        return fail(setUpProblemStatus,
                    u"Sin ventana se necesita la contraseña en un archivo: --password-file "
                    "ARCHIVO (solo legible por este usuario, chmod 600), o la credencial "
                    "\"password\" del servicio"_s);
    std::optional<QString> password;
    if (!path.isEmpty()) {
        // systemd's own credential is private to the service by construction.
        auto read = PasswordFile::read(path, option.isEmpty());
        if (!read)
            return fail(setUpProblemStatus, read.failure().message());
        password = std::move(read).value();
    }

    SingleInstance instance;
    instance.setRunsWithoutWindow(true);
    if (instance.yieldsToRunningInstance())
        return 0;

    if (const auto logging = initGlobalLoggerAndWait(); !logging)
        return fail(1,
                    u"No se pudo crear el archivo de registro: "_s + logging.failure().message());
    routeQtMessagesTo(*logger);

    HeadlessProgram program(endpoints, password);
    if (const auto journal = program.openJournal(); !journal)
        logger->warning(u"Historial de impresiones en memoria: "_s + journal.failure().message());
    instance.setStatusSource([&program] { return program.root().health().statusLines(); });
    HeadlessDriver &driver = program.driver();
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &driver, [&driver] {
        logger->info(u"Deteniendo el servidor de impresiones sin ventana"_s);
        driver.stop();
    });
    QObject::connect(&driver, &HeadlessDriver::stopped, &driver, [] { QCoreApplication::exit(0); });
    QObject::connect(&driver, &HeadlessDriver::cannotStart, &driver, [](const QString &why) {
        logger->error(why);
        QCoreApplication::exit(setUpProblemStatus);
    });
    logger->info(u"Servidor de impresiones iniciado sin ventana; contraseña "_s +
                 (path.isEmpty() ? u"del almacén de credenciales"_s : u"leída de "_s + path));
    const int status = QCoreApplication::exec();
    logger->info(u"Servidor de impresiones detenido"_s);
    return status;
}

} // namespace quelmora
