/*
 * Tests the update dialog at two levels. First the state object alone: a version, address and
 * notes go in, and the title and the opener's calls come out. Then the whole dialog, opened
 * through the QML singleton into a real window and read back through its `dialogState` property. A
 * recording opener takes the place of the desktop one, so a download ends in a list and no browser
 * starts.
 */
#include "state/desktop_url_opener.h"
#include "state/update_dialog_state.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// In a static build these references make the linker keep the QML modules; without them `import
// Quelmora` below could find no types.
Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

class CountingOpener : public UrlOpener
{
public:
    using UrlOpener::UrlOpener;

    void open(const QUrl &url) override { opened.append(url); }

    QList<QUrl> opened;
};

} // namespace

class TestUpdateDialogState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleNamesTheVersion()
    {
        UpdateDialogState state;
        state.setInfo({u"1.4.0"_s, u"https://files.example/a"_s, u"Notas"_s});

        QCOMPARE(state.title(), u"Actualización disponible (1.4.0)"_s);
        QCOMPARE(state.url(), u"https://files.example/a"_s);
        QCOMPARE(state.notes(), u"Notas"_s);
    }

    void desktopOpenerUnlessAnotherIsSet()
    {
        UpdateDialogState state;
        QVERIFY(qobject_cast<DesktopUrlOpener *>(state.opener()));

        // The state gets a bare pointer while the test keeps ownership, so the test can destroy
        // the opener and see the state fall back to the desktop one.
        auto opener = std::make_unique<CountingOpener>();
        state.setOpener(opener.get());
        QCOMPARE(state.opener(), opener.get());
        state.setUrl(u"https://files.example/a"_s);
        state.download();
        QCOMPARE(opener->opened, QList<QUrl>{QUrl(u"https://files.example/a"_s)});

        // An opener that has gone is never called.
        opener.reset();
        QVERIFY(qobject_cast<DesktopUrlOpener *>(state.opener()));
    }

    // The form a C++ caller uses: the QML singleton's function, given the record itself.
    void shownFromCppWithTheRecord()
    {
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/"_s);
        QQuickWindow window;
        window.resize(640, 480);
        // Declared after the window so that it is destroyed first. The other way round, the
        // window's content item would delete this stack object as its child.
        QQuickItem screen(window.contentItem());
        screen.setSize({640, 480});
        // The singleton as any QML caller sees it.
        QQmlComponent importer(&engine);
        importer.setData("import QtQml\nimport Quelmora\n"
                         "QtObject { readonly property QtObject dialogs: UpdateDialog }",
                         QUrl());
        std::unique_ptr<QObject> imported(importer.create());
        QVERIFY2(imported, qPrintable(importer.errorString()));
        auto *dialogs = imported->property("dialogs").value<QObject *>();
        QVERIFY(dialogs);
        CountingOpener opener;

        const UpdateInfo info{u"2.0.1"_s, u"https://files.example/b"_s, u"a\nb"_s};
        // The function is looked up by its argument types, and untyped QML parameters are
        // QVariant, so each argument is wrapped in one.
        QVERIFY(QMetaObject::invokeMethod(dialogs, "showUpdateDialog",
                                          Q_ARG(QVariant, QVariant::fromValue(&screen)),
                                          Q_ARG(QVariant, QVariant::fromValue(info)),
                                          Q_ARG(QVariant, QVariant::fromValue(&opener))));

        auto *dialog = screen.findChild<QObject *>(u"updateDialog"_s);
        QVERIFY(dialog);
        auto *state = dialog->property("dialogState").value<UpdateDialogState *>();
        QVERIFY(state);
        QCOMPARE(state->title(), u"Actualización disponible (2.0.1)"_s);
        QCOMPARE(state->url(), info.url);
        QCOMPARE(state->notes(), info.notes);
        QCOMPARE(state->opener(), &opener);
        // Waited for with the event loop running, whereas the values above must be right as soon
        // as the call returns.
        QTRY_VERIFY(dialog->property("opened").toBool());
    }
};

QTEST_MAIN(TestUpdateDialogState)
#include "tst_update_dialog_state.moc"
