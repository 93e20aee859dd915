#include "recording_url_opener.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // The dialog's view test runs with a recording opener, so no browser is ever started.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(u"qrc:/"_s);
        qmlRegisterType<RecordingUrlOpener>("Quelmora.Testing", 1, 0, "RecordingUrlOpener");
    }
};

QUICK_TEST_MAIN_WITH_SETUP(update_dialog, Setup)
#include "tst_update_dialog.moc"
