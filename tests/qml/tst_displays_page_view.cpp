/*
 * Checks which tabs the displays screen offers, which page is visible and what a reload does to
 * the selection. Displays arrive in two ways: from the scripted server when a shop is remembered,
 * or set directly on the displays state to imitate a reload. Both pass through the one
 * DisplaysPageState that the screen and the tests share. Clicks go in through the harness; results
 * are read from the item tree and from that state, mostly with a wait where the QML side follows
 * later.
 */
#include "backend_endpoints.h"
#include "program_fixture.h"
#include "services/poller_service.h"
#include "state/display_page_state.h"
#include "state/displays_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"
#include "view_harness.h"

#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

using namespace quelmora;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Keeps the statically linked QML modules in the program, which the page's imports need.
Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

namespace {

// Each id is its position plus one: position 0 holds display 1. The reload cases further down
// count on this order.
const QByteArray threeDisplays = "[{\"id\":1,\"name\":\"Mostrador\"},{\"id\":2,\"name\":\"Cocina\"}"
                                 ",{\"id\":3,\"name\":\"Barra\"}]";

} // namespace

// The displays screen as the operator sees it: the shop row, the tab strip and the pages.
class TestDisplaysPageView : public QObject
{
    Q_OBJECT

private:
    // The state is built from the fixture's context and the view from the state, so the
    // declaration order also makes destruction run from the view backwards.
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<DisplaysPageState> m_state;
    ViewHarness m_harness;

    // Shows the screen for a signed-in user; with rememberShop, its three displays load.
    void show(bool rememberShop)
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        m_fixture->appState.setUser(User{u"ana@ejemplo.com"_s, {{10, u"Centro"_s}}});
        // The shop id has to be stored before the state is created: the state picks it up and
        // loads the displays without a click.
        if (rememberShop)
            TestSupport::waitForTask(
                m_fixture->preferences.writeInt(RememberedKeys::savedShopId, 10));
        m_fixture->server->setRoute(BackendPaths::displays(10),
                                    ScriptedResponse::json(threeDisplays));
        m_state = std::make_unique<DisplaysPageState>(m_fixture->context());

        QVERIFY2(m_harness.show(u"pages/DisplaysPage.qml"_s,
                                {{u"pageState"_s, QVariant::fromValue(m_state.get())}},
                                QSize(900, 600)),
                 qPrintable(m_harness.error()));
        // The tabs appear only after the server's answer, so a test that remembers the shop starts
        // with all three in place.
        if (rememberShop)
            QTRY_COMPARE(tabButtons().size(), 3);
    }

    [[nodiscard]] QList<QQuickItem *> items() const { return m_harness.items(); }
    [[nodiscard]] QQuickItem *named(const QString &name) const { return m_harness.named(name); }

    // The strip's buttons from left to right.
    [[nodiscard]] QList<QQuickItem *> tabButtons() const
    {
        QList<QQuickItem *> buttons;
        for (QQuickItem *item : items()) {
            if (item->inherits("QQuickTabButton"))
                buttons.append(item);
        }
        // The order of items in the tree need not be the order on screen. Sorting by scene x makes
        // index 0 the leftmost tab, which the tests rely on when they click by position.
        std::sort(buttons.begin(), buttons.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({}).x() < b->mapToScene({}).x();
        });
        return buttons;
    }

    [[nodiscard]] QStringList tabTexts() const
    {
        QStringList texts;
        for (QQuickItem *button : tabButtons())
            texts.append(button->property("text").toString());
        return texts;
    }

    // The view of each display's page, by display id.
    [[nodiscard]] QHash<qint64, QQuickItem *> pageViews() const
    {
        // Hidden pages are included, since the tests ask which of them is visible. A page without
        // a usable pageState is left out, as it has no display id to be filed under.
        QHash<qint64, QQuickItem *> views;
        for (QQuickItem *item : items()) {
            if (item->objectName() != u"displayPage"_s)
                continue;
            auto *state = item->property("pageState").value<DisplayPageState *>();
            if (state)
                views.insert(state->displayId(), item);
        }
        return views;
    }

    void click(QQuickItem *item) { m_harness.click(item); }

private Q_SLOTS:
    void cleanup()
    {
        // The view's items are bound to the state, and the state uses the fixture's services, so
        // each goes before what it depends on.
        m_harness.reset();
        m_state.reset();
        m_fixture.reset();
    }

    void theTabsFollowTheDisplaysAndShareTheStrip()
    {
        show(true);
        QCOMPARE(tabTexts(), (QStringList{u"Mostrador"_s, u"Cocina"_s, u"Barra"_s}));
        QQuickItem *strip = named(u"displayTabs"_s);
        QVERIFY(strip);
        // QCOMPARE compares floating-point numbers with a tolerance, so a third of the width need
        // not match to the last bit.
        for (QQuickItem *button : tabButtons())
            QCOMPARE(button->width(), strip->width() / 3);
        QCOMPARE(named(u"tabAreaTitle"_s)->property("text").toString(), u"Displays"_s);

        // Display 3 stays, 1 and 2 go, and 4 is new; the two tabs left must then take half of the
        // strip each.
        m_state->displaysState().setDisplays({{3, u"Barra"_s}, {4, u"Caja"_s}});
        QTRY_COMPARE(tabTexts(), (QStringList{u"Barra"_s, u"Caja"_s}));
        for (QQuickItem *button : tabButtons())
            QCOMPARE(button->width(), strip->width() / 2);
    }

    // Every page exists at once; switching tabs only changes which one is visible.
    void hiddenPagesKeepTheirStateWhenSwitchingTabs()
    {
        show(true);
        const QHash<qint64, QQuickItem *> views = pageViews();
        QCOMPARE(views.size(), 3);
        // A QPointer turns null when its item is destroyed, so the later comparisons show that
        // this very view survived.
        QPointer<QQuickItem> first = views.value(1);
        QVERIFY(first->isVisible());
        QVERIFY(!views.value(2)->isVisible());

        click(tabButtons().at(1));
        QTRY_COMPARE(m_state->currentTab(), 1);
        QTRY_VERIFY(views.value(2)->isVisible());
        QVERIFY(!first->isVisible());
        // The hidden page still has the state of slot 0, and that slot's poller keeps running
        // while another tab is in front.
        const auto *hiddenState = first->property("pageState").value<DisplayPageState *>();
        QCOMPARE(hiddenState, m_state->tabs()->slotAt(0).page());
        QVERIFY(m_state->tabs()->slotAt(0).poller()->isRunning());

        click(tabButtons().at(0));
        QTRY_VERIFY(first->isVisible());
        QCOMPARE(pageViews().value(1), first.get());

        // A reload that drops the selected last tab moves the strip to the new last one.
        click(tabButtons().at(2));
        QTRY_COMPARE(m_state->currentTab(), 2);
        // Position 2 was selected and only 0 and 1 are left, so the selection falls back to 1,
        // which is display 2.
        m_state->displaysState().setDisplays({{1, u"Mostrador"_s}, {2, u"Cocina"_s}});
        QTRY_COMPARE(named(u"displayTabs"_s)->property("currentIndex").toInt(), 1);
        QTRY_VERIFY(pageViews().value(2)->isVisible());
        QCOMPARE(pageViews().value(1), first.get());
    }

    void aReloadKeepsTheSelectedPositionInStripAndBody_data()
    {
        // The columns are the position clicked before the reload, the display ids after it in
        // their new order, and the position expected then.
        QTest::addColumn<int>("selected");
        QTest::addColumn<QList<qint64>>("reloaded");
        QTest::addColumn<int>("expected");

        using Ids = QList<qint64>;
        // Position 2 showed display 3 and shows display 2 afterwards: the position is kept, not
        // the display.
        QTest::newRow("reordered") << 2 << Ids{3, 1, 2} << 2;
        QTest::newRow("moved down") << 0 << Ids{2, 3, 1} << 0;
        QTest::newRow("one before the selected gone") << 1 << Ids{2, 3} << 1;
        // With display 4 put in front, position 1 goes from display 2 to display 1.
        QTest::newRow("one inserted before") << 1 << Ids{4, 1, 2, 3} << 1;
        // A list of two has no position 2, so the last one, 1, is taken.
        QTest::newRow("selected last gone") << 2 << Ids{1, 2} << 1;
    }

    // The strip and the body show the same tab: the one at the position the state keeps.
    void aReloadKeepsTheSelectedPositionInStripAndBody()
    {
        QFETCH(int, selected);
        QFETCH(QList<qint64>, reloaded);
        QFETCH(int, expected);

        show(true);
        click(tabButtons().at(selected));
        QTRY_COMPARE(m_state->currentTab(), selected);
        QList<quelmora::Display> displays;
        for (qint64 id : reloaded)
            displays.append({id, u"Display %1"_s.arg(id)});
        m_state->displaysState().setDisplays(displays);

        // The state has settled when setDisplays() returns, so it is checked at once; the strip
        // and the pages get time to follow.
        QCOMPARE(m_state->currentTab(), expected);
        QTRY_COMPARE(named(u"displayTabs"_s)->property("currentIndex").toInt(), expected);
        const qint64 selectedId = reloaded.at(expected);
        // Looked up anew on each try, because a reload can add and remove page views.
        QTRY_VERIFY(pageViews().value(selectedId) && pageViews().value(selectedId)->isVisible());
        const QHash<qint64, QQuickItem *> views = pageViews();
        QCOMPARE(views.size(), reloaded.size());
        // Checks the other pages too, so that a second visible page behind the selected one would
        // be noticed.
        for (auto it = views.cbegin(); it != views.cend(); ++it)
            QCOMPARE(it.value()->isVisible(), it.key() == selectedId);
    }

    void loadingWithoutAShopShowsTheSnackBar()
    {
        // The user has a shop, but none is remembered, and the screen must not choose it by
        // itself.
        show(false);
        QQuickItem *load = named(u"loadDisplaysButton"_s);
        QVERIFY(load);
        QCOMPARE(load->property("text").toString(), u"Cargar displays"_s);
        QVERIFY(load->isEnabled());
        QCOMPARE(named(u"shopDropdown"_s)->property("displayText").toString(),
                 u"Elige una tienda"_s);
        click(load);
        auto *snackBar = m_harness.view()->findChild<QObject *>(u"snackBar"_s);
        QVERIFY(snackBar);
        QTRY_VERIFY(snackBar->property("opened").toBool());
        QCOMPARE(snackBar->property("text").toString(), u"Selecciona una tienda"_s);
        // The route for the shop's displays is set, so a request would have been answered and
        // recorded. Checking after the snack bar has opened ensures that the click was already
        // handled.
        QVERIFY(m_fixture->server->requests().isEmpty());
    }
};

QTEST_MAIN(TestDisplaysPageView)
#include "tst_displays_page_view.moc"
