#include "root_view.h"
#include "state/app_root.h"

#include "program_fixture.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

using namespace quelmora;

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

using namespace Qt::StringLiterals;

// Loads the real root view over a real AppRoot, as main() does.
class TestMyApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Material"_s); }

    void rootShowsTitleFirstScreenAndOverlay()
    {
        ProgramFixture fixture;
        QVERIFY2(fixture.isReady(), qPrintable(fixture.error()));
        AppRoot &root = fixture.makeRoot();
        QQmlApplicationEngine engine;
        QQuickWindow *window = loadRootView(engine, root);
        QVERIFY(window);
        root.configLoading();

        QCOMPARE(window->title(), u"Servidor de impresiones Quelmora"_s);
        QVERIFY(window->findChild<QObject *>(u"loginPage"_s));

        // The overlay is wired to the root's one overlay state.
        root.loadingOverlay()->showLoading();
        QCOMPARE(root.loadingOverlay()->text(), u"Cargando..."_s);
    }
};

QTEST_MAIN(TestMyApp)
#include "tst_my_app.moc"
