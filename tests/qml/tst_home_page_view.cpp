#include "drawn_texts.h"
#include "private_home.h"
#include "program_fixture.h"
#include "state/app_theme.h"
#include "state/home_page_state.h"
#include "task_wait.h"
#include "view_harness.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

using TestSupport::drawnTexts;
using namespace quelmora;
using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

namespace {

QCoro::Task<QString> fixedVersion()
{
    co_return u"2.3.0"_s;
}

} // namespace

// The home screen as the operator sees it: the rail in its two forms, the menu, the content area.
class TestHomePageView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<HomePageState> m_state;
    ViewHarness m_harness;
    QQuickItem *m_view = nullptr;

    void show(int width, bool signedIn = true)
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        if (signedIn)
            m_fixture->appState.setUser(User{u"ana@ejemplo.com"_s, {}});
        m_state = std::make_unique<HomePageState>(m_fixture->context(), fixedVersion);

        QVERIFY2(m_harness.show(u"pages/HomePage.qml"_s,
                                {{u"pageState"_s, QVariant::fromValue(m_state.get())}},
                                QSize(width, 600)),
                 qPrintable(m_harness.error()));
        m_view = m_harness.view();
    }

    [[nodiscard]] QList<QQuickItem *> items() const { return m_harness.items(); }
    [[nodiscard]] QQuickItem *named(const QString &name) const { return m_harness.named(name); }
    [[nodiscard]] QList<QQuickItem *> allNamed(const QString &name) const
    {
        return m_harness.allNamed(name);
    }
    void click(QQuickItem *item) { m_harness.click(item); }

    // Opens the options menu and returns its entry of that name once the menu is fully open.
    QQuickItem *openMenuEntry(const QString &name)
    {
        auto *menu = m_view->findChild<QObject *>(u"moreOptionsMenu"_s);
        if (!menu)
            return nullptr;
        // A menu still fading out after the last choice would take the click as one outside.
        if (!QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }))
            return nullptr;
        click(named(u"moreOptionsButton"_s));
        if (!QTest::qWaitFor([&] { return menu->property("opened").toBool(); }))
            return nullptr;
        return named(name);
    }

    // The check mark of a checkable menu entry: the image inside its box, at full size when
    // checked and shrunk to nothing when not.
    [[nodiscard]] static QQuickItem *checkMark(QQuickItem *entry)
    {
        auto *box = entry->property("indicator").value<QQuickItem *>();
        if (!box || !box->isVisible())
            return nullptr;
        for (QQuickItem *child : box->childItems()) {
            if (child->inherits("QQuickImage"))
                return child;
        }
        return nullptr;
    }

private Q_SLOTS:
    void cleanup()
    {
        m_harness.reset();
        m_state.reset();
        m_fixture.reset();
    }

    void theRailIsExtendedFrom600Pixels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("extended");
        QTest::newRow("600") << 600 << true;
        QTest::newRow("599") << 599 << false;
        QTest::newRow("1100") << 1100 << true;
    }

    void theRailIsExtendedFrom600Pixels()
    {
        QFETCH(int, width);
        QFETCH(bool, extended);
        show(width);
        QCOMPARE(m_view->property("railExtended").toBool(), extended);
        const QList<QQuickItem *> labels = allNamed(u"railLabel"_s);
        QCOMPARE(labels.size(), 3);
        for (QQuickItem *label : labels)
            QCOMPARE(label->isVisible(), extended);

        // Resizing re-evaluates the form.
        m_view->setWidth(extended ? 599 : 600);
        QCOMPARE(m_view->property("railExtended").toBool(), !extended);
    }

    void theRailShowsUserDestinationsAndVersion()
    {
        show(900);
        QCOMPARE(named(u"railUserEmail"_s)->property("text").toString(), u"ana@ejemplo.com"_s);
        QStringList destinations;
        for (QQuickItem *label : allNamed(u"railLabel"_s))
            destinations.append(label->property("text").toString());
        QCOMPARE(destinations, QStringList({u"Impresora"_s, u"Displays"_s, u"Historial"_s}));
        QVERIFY(named(u"railDestination0"_s)->property("highlighted").toBool());
        QTRY_COMPARE(named(u"versionLabel"_s)->property("text").toString(), u"v2.3.0"_s);
        QCOMPARE(named(u"versionLabel"_s)->property("font").value<QFont>().pixelSize(), 11);
        QVERIFY(named(u"printerPage"_s));

        click(named(u"railDestination1"_s));
        QCOMPARE(m_state->currentPage(), 1);
        QTRY_VERIFY(named(u"displaysPage"_s));
        QTRY_VERIFY(!named(u"printerPage"_s));
        QVERIFY(named(u"railDestination1"_s)->property("highlighted").toBool());
    }

    void nobodySignedInReadsInvitado()
    {
        show(900, false);
        QCOMPARE(named(u"railUserEmail"_s)->property("text").toString(), u"Invitado"_s);
    }

    void theMenuOffersUpdatesAndLogout()
    {
        show(900);
        click(named(u"moreOptionsButton"_s));
        QTRY_VERIFY(named(u"menuUpdate"_s) && named(u"menuUpdate"_s)->isVisible());
        QCOMPARE(named(u"menuUpdate"_s)->property("text").toString(), u"Buscar actualizaciones"_s);
        QCOMPARE(named(u"menuLogout"_s)->property("text").toString(), u"Cerrar sesión"_s);
    }

    // The entry as the operator sees it: its drawn text and its check mark, which follow the
    // user's autostart entry both ways.
    void theMenuEntryTurnsStartingWithTheSystemOnAndOff()
    {
        const PrivateHome home;
        QVERIFY(home.isValid());
        const QString entryPath = home.autostartFolder() + u"/com.quelmora.PrintServer.desktop"_s;
        show(900);

        QQuickItem *entry = openMenuEntry(u"menuAutostart"_s);
        QVERIFY(entry);
        QCOMPARE(drawnTexts(entry), QStringList{u"Iniciar con el sistema"_s});
        QVERIFY(checkMark(entry));
        QTRY_COMPARE(checkMark(entry)->scale(), 0.0);

        click(entry);
        QTRY_VERIFY(QFile::exists(entryPath));
        QVERIFY(m_state->startsWithSystem());
        entry = openMenuEntry(u"menuAutostart"_s);
        QVERIFY(entry);
        QTRY_COMPARE(checkMark(entry)->scale(), 1.0);

        click(entry);
        QTRY_VERIFY(!QFile::exists(entryPath));
        QVERIFY(!m_state->startsWithSystem());
        entry = openMenuEntry(u"menuAutostart"_s);
        QVERIFY(entry);
        QTRY_COMPARE(checkMark(entry)->scale(), 0.0);
    }

    void anExistingAutostartEntryShowsChecked()
    {
        const PrivateHome home;
        QVERIFY(home.isValid());
        QVERIFY(QDir().mkpath(home.autostartFolder()));
        QFile made(home.autostartFolder() + u"/com.quelmora.PrintServer.desktop"_s);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.write("[Desktop Entry]\nType=Application\nName=x\nExec=/usr/bin/true\n");
        made.close();
        show(900);
        QQuickItem *entry = openMenuEntry(u"menuAutostart"_s);
        QVERIFY(entry);
        QTRY_COMPARE(checkMark(entry)->scale(), 1.0);
    }

    void theContentAreaHoldsThePageDividerAndConsole()
    {
        show(900);
        QQuickItem *content = named(u"contentArea"_s);
        QCOMPARE(content->property("color").value<QColor>(), AppTheme().primaryContainer());
        QQuickItem *divider = named(u"contentDivider"_s);
        QCOMPARE(divider->height(), 1.0);
        QCOMPARE(divider->property("color").value<QColor>().alpha(), qRound(0.3 * 255));
        QQuickItem *console = named(u"miniLogConsole"_s);
        QVERIFY(console);
        QVERIFY(divider->mapToScene({}).y() < console->mapToScene({}).y());
        QCOMPARE(console->mapToScene({}).y() + console->height(), 600.0);
    }

    void noUpdateShowsTheDialogUntilClosed()
    {
        show(900);
        Q_EMIT m_state->noUpdateFound();
        auto *dialog = m_view->findChild<QObject *>(u"noUpdateDialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), QString());
        bool messageShown = false;
        for (QQuickItem *item : items())
            messageShown = messageShown || item->property("text").toString() ==
                                               u"No existen actualizaciones disponibles"_s;
        QVERIFY(messageShown);
        click(named(u"noUpdateCloseButton"_s));
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    // The menu entry "Impresoras de red" opens its dialog; a printer added there gets its row
    // and is kept in the preferences; "Quitar" removes it and "Cerrar" closes the dialog.
    void theMenuOpensTheNetworkPrinters()
    {
        show(900);
        QQuickItem *entry = openMenuEntry(u"menuNetworkPrinters"_s);
        QVERIFY(entry);
        QCOMPARE(entry->property("text").toString(), u"Impresoras de red"_s);
        click(entry);
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = m_view->findChild<QObject *>(u"networkPrintersDialog"_s)));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), u"Impresoras de red"_s);
        QCOMPARE(named(u"networkPrinterName"_s)->property("label").toString(), u"Nombre"_s);
        QCOMPARE(named(u"networkPrinterAddress"_s)->property("label").toString(), u"Dirección"_s);
        QCOMPARE(named(u"networkPrinterPaper"_s)->property("model").toStringList(),
                 (QStringList{u"80 mm"_s, u"58 mm"_s}));
        QCOMPARE(named(u"addNetworkPrinter"_s)->property("text").toString(), u"Agregar"_s);

        named(u"networkPrinterName"_s)->setProperty("text", u"Caja"_s);
        named(u"networkPrinterAddress"_s)->setProperty("text", u"192.0.2.10"_s);
        click(named(u"addNetworkPrinter"_s));
        QTRY_COMPARE(allNamed(u"networkPrinterRow"_s).size(), 1);
        QTRY_VERIFY(drawnTexts(m_harness.window()->contentItem()).contains(u"192.0.2.10:9100"_s));
        QTRY_VERIFY(
            TestSupport::waitForTask(m_fixture->preferences.readString(u"network_printers"_s))
                .value_or(QString())
                .contains(u"escpos://192.0.2.10:9100?dots=576"_s));

        click(named(u"removeNetworkPrinter"_s));
        QTRY_COMPARE(allNamed(u"networkPrinterRow"_s).size(), 0);
        click(named(u"closeNetworkPrinters"_s));
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

QTEST_MAIN(TestHomePageView)
#include "tst_home_page_view.moc"
