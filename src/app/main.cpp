#include "logging/init_global_logger.h"
#include "net/endpoint_settings.h"
#include "state/app_root.h"
#include "startup_failure.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <qcorotask.h>

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

using namespace Qt::StringLiterals;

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
    // TODO(lead): resolve endpoint settings once the net layer lands.

    // Nothing is shown before the logger exists.
    try {
        QCoro::waitFor(initGlobalLogger());
    } catch (const std::exception &error) {
        return reportStartupFailure(QString::fromUtf8(error.what()));
    }

    AppRoot root;
    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.setInitialProperties({{u"appRoot"_s, QVariant::fromValue(&root)}});
    engine.load(QUrl(u"qrc:/Quelmora/MyApp.qml"_s));
    root.configLoading();
    return QApplication::exec();
}
