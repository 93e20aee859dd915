#include "logging/init_global_logger.h"
#include "net/endpoint_settings.h"
#include "printing/cups_printing_service.h"
#include "startup_failure.h"
#include "state/app_root.h"
#include "stores/keychain_credential_store.h"
#include "stores/settings_preferences_store.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

using namespace Qt::StringLiterals;
using namespace quelmora;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(u"Quelmora"_s);
    QApplication::setApplicationName(u"quelmora-print-server"_s);
    QApplication::setApplicationVersion(QStringLiteral(QUELMORA_VERSION));
    QApplication::setApplicationDisplayName(AppRoot::applicationTitle());
    QQuickStyle::setStyle(u"Material"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(AppRoot::applicationTitle());
    parser.addHelpOption();
    parser.addVersionOption();
    EndpointSettings::addOptions(parser);
    parser.process(app);
    EndpointSettings endpoints;
    try {
        endpoints = EndpointSettings::resolve(parser, QProcessEnvironment::systemEnvironment());
    } catch (const EndpointSettings::Error &error) {
        return reportStartupFailure(u"Configuración no válida: "_s + error.message());
    }

    // Nothing is shown before the logger exists.
    if (const QString failure = initGlobalLoggerAndWait(); !failure.isEmpty())
        return reportStartupFailure(u"No se pudo crear el archivo de registro: "_s + failure);

    SettingsPreferencesStore preferences;
    KeychainCredentialStore credentials;
    CupsPrintingService printing;
    AppRoot root(endpoints, preferences, credentials, printing);
    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    // The project's QML modules are compiled in under qrc:/Quelmora.
    engine.addImportPath(u"qrc:/"_s);
    engine.setInitialProperties({{u"appRoot"_s, QVariant::fromValue(&root)}});
    engine.load(QUrl(u"qrc:/Quelmora/MyApp.qml"_s));
    root.configLoading();
    return QApplication::exec();
}
