/*
 * Runs a DisplaysPageState against the fixture's scripted server, stored preferences and printing
 * object, and checks how its tabs follow the list of displays. A list reaches the screen either
 * through a backend answer or straight through setDisplays, and the tab model turns it into slots
 * that pair a page with a poller. Most checks take a snapshot of those pairs, change the list or
 * the shop, and compare object identity afterwards. Preferences and routes have to be in place
 * before the screen is made, because a remembered shop makes it load without being asked.
 */
#include "backend_endpoints.h"
#include "sized_pdf.h"
#include "printings_answer.h"
#include "program_fixture.h"
#include "services/poller_service.h"
#include "state/display_page_state.h"
#include "state/displays_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

const Shop centro{10, u"Centro"_s};
const Shop puerto{20, u"Puerto"_s};
const PrinterEntry printerA{u"pdf-a"_s, u"PDF A"_s};

// Names are derived from the ids, so id 2 is always "Display 2" and two calls with the same ids
// give equal lists. Tests rely on that when they compare loaded displays with a fresh call.
QList<quelmora::Display> displaysOf(const QList<qint64> &ids)
{
    QList<quelmora::Display> displays;
    for (qint64 id : ids)
        displays.append(quelmora::Display{id, u"Display %1"_s.arg(id)});
    return displays;
}

// Names go in without JSON escaping, so they must not contain quotes or backslashes. Display 4
// named Barra gives [{"id":4,"name":"Barra"}], and an empty list gives [].
QByteArray displaysJson(const QList<quelmora::Display> &displays)
{
    QByteArray json = "[";
    for (const quelmora::Display &display : displays) {
        // The size is 1 only while the text is just the opening bracket, so the first entry gets
        // no comma before it.
        if (json.size() > 1)
            json += ',';
        json += "{\"id\":" + QByteArray::number(display.id) + ",\"name\":\"" +
                display.name.toUtf8() + "\"}";
    }
    return json + "]";
}

// What a tab held before a change: its page and poller, watched for deletion.
struct TabRecord
{
    // A QPointer turns null when its object is destroyed, so a record can outlive what it points
    // at and show that it has gone.
    QPointer<DisplayPageState> page;
    QPointer<PollerService> poller;

    // Compares which objects are held, not their state. This is what lets whole hashes of records
    // be compared before and after a change.
    friend bool operator==(const TabRecord &a, const TabRecord &b)
    {
        return a.page.data() == b.page.data() && a.poller.data() == b.poller.data();
    }
};

} // namespace

class TestDisplaysPageState : public QObject
{
    Q_OBJECT

private:
    // Declared before the screen, which is built on the fixture's context and so must be destroyed
    // first.
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<DisplaysPageState> m_screen;

    ProgramFixture &fixture() { return *m_fixture; }
    // Only valid between makeScreen() and the moment a test gives up m_screen with release().
    DisplayTabListModel &tabs() { return *m_screen->tabs(); }

    // The order of the shops matters: choose(0) in the dropdown is centro and choose(1) is puerto.
    void signIn() { fixture().appState.setUser(User{u"ana@ejemplo.com"_s, {centro, puerto}}); }

    // Waits for the write to finish, so a screen made afterwards finds the shop.
    void rememberShop(qint64 shopId)
    {
        TestSupport::waitForTask(
            fixture().preferences.writeInt(RememberedKeys::savedShopId, shopId));
    }

    // A later call for the same shop changes what its next load receives, which is how tests make
    // the list shrink or become empty.
    void serveDisplays(qint64 shopId, const QList<quelmora::Display> &displays)
    {
        fixture().server->setRoute(BackendPaths::displays(shopId),
                                   ScriptedResponse::json(displaysJson(displays)));
    }

    // The screen, with both its lists checked by the model tester for as long as they live.
    void makeScreen(std::chrono::milliseconds pollInterval = PollerService::defaultPollInterval)
    {
        m_screen = std::make_unique<DisplaysPageState>(fixture().context());
        m_screen->setPollInterval(pollInterval);
        for (QAbstractItemModel *model :
             {static_cast<QAbstractItemModel *>(&m_screen->displaysState()),
              static_cast<QAbstractItemModel *>(m_screen->tabs())}) {
            // The last argument makes the model the tester's parent, so the tester is deleted with
            // it. The QtTest mode turns a broken model rule into a test failure.
            new QAbstractItemModelTester(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
        }
    }

    // Signed in with centro remembered: the screen loads centro's displays by itself.
    void
    makeLoadedScreen(const QList<qint64> &ids,
                     std::chrono::milliseconds pollInterval = PollerService::defaultPollInterval)
    {
        // User, remembered shop and route all come before makeScreen(), since the load starts on
        // its own and would otherwise miss one of them.
        signIn();
        rememberShop(centro.id);
        serveDisplays(centro.id, displaysOf(ids));
        makeScreen(pollInterval);
        // The displays arrive from the backend after the screen has its poll interval, so
        // their pollers get it.
        QTRY_COMPARE(tabs().rowCount(), int(ids.size()));
    }

    QList<qint64> tabIds()
    {
        QList<qint64> ids;
        for (int row = 0; row < tabs().rowCount(); ++row)
            ids.append(tabs().slotAt(row).display().id);
        return ids;
    }

    // A copy taken at the time of the call, so it has to be read before the change under test.
    // Display ids are unique among the tabs, so no row overwrites another.
    QHash<qint64, TabRecord> records()
    {
        QHash<qint64, TabRecord> records;
        for (int row = 0; row < tabs().rowCount(); ++row) {
            const DisplaySlot &slot = tabs().slotAt(row);
            records.insert(slot.display().id, {slot.page(), slot.poller()});
        }
        return records;
    }

    // Removed slots: pollers stopped and released at once, pages and pollers deleted once the
    // event loop is back.
    static void verifyReleased(const QList<TabRecord> &removed)
    {
        // Must be called before control returns to the event loop, because the first loop needs
        // the pollers to exist still. An empty list passes with nothing to check.
        for (const TabRecord &record : removed) {
            QVERIFY(record.poller);
            QVERIFY(record.poller->isReleased());
            QVERIFY(!record.poller->isRunning());
        }
        // Delivers only the pending deferred deletes. Timers and network answers do not run here,
        // so nothing else can change the tabs between the two loops.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const TabRecord &record : removed) {
            QVERIFY(record.page.isNull());
            QVERIFY(record.poller.isNull());
        }
    }

    void waitForOverlayGone()
    {
        QTRY_COMPARE(fixture().overlay.content(), LoadingOverlayState::Content::None);
    }

private Q_SLOTS:
    // Runs before every test and every data row, so request counts, logs and printed jobs start
    // from nothing. The screen is left to each test, which may need to prepare preferences first.
    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        m_fixture->printing.setPrinters({printerA});
    }

    void cleanup()
    {
        // The screen goes before the fixture it uses. After a test has released the screen this is
        // a null pointer and the reset does nothing.
        m_screen.reset();
        m_fixture.reset();
    }

    void reconcilesSlotsByDisplayId_data()
    {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<int>("selectedBefore");
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<QList<qint64>>("expectedTabs");
        QTest::addColumn<int>("selectedAfter");

        using Ids = QList<qint64>;
        QTest::newRow("unchanged") << Ids{1, 2, 3} << 1 << Ids{1, 2, 3} << Ids{1, 2, 3} << 1;
        // The selection is an index, not a display: tab 2 stays selected although id 3 has moved
        // to row 0 and row 2 now holds id 2.
        QTest::newRow("reordered") << Ids{1, 2, 3} << 2 << Ids{3, 1, 2} << Ids{3, 1, 2} << 2;
        QTest::newRow("middle gone") << Ids{1, 2, 3} << 0 << Ids{1, 3} << Ids{1, 3} << 0;
        // Index 2 does not exist in a list of two, so the selection falls back to the last tab, 1.
        QTest::newRow("selected last gone") << Ids{1, 2, 3} << 2 << Ids{1, 2} << Ids{1, 2} << 1;
        // Every display is new, yet index 1 is still in range and stays selected.
        QTest::newRow("all replaced") << Ids{1, 2} << 1 << Ids{4, 5, 6} << Ids{4, 5, 6} << 1;
        QTest::newRow("emptied") << Ids{1, 2} << 0 << Ids{} << Ids{} << -1;
        // With no tabs the index is -1, and the first list to arrive selects tab 0.
        QTest::newRow("from none") << Ids{} << -1 << Ids{1, 2} << Ids{1, 2} << 0;
        QTest::newRow("grown and moved")
            << Ids{1, 2} << 1 << Ids{5, 2, 1, 6} << Ids{5, 2, 1, 6} << 1;
        // The second 2 is dropped and id 1 moves from row 0 to row 1, keeping its slot. Index 0
        // stays selected and now shows id 2.
        QTest::newRow("repeated id") << Ids{1} << 0 << Ids{2, 2, 1} << Ids{2, 1} << 0;
    }

    // Kept ids keep their page and running poller; gone ids lose both; new ids get new ones.
    void reconcilesSlotsByDisplayId()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(int, selectedBefore);
        QFETCH(QList<qint64>, after);
        QFETCH(QList<qint64>, expectedTabs);
        QFETCH(int, selectedAfter);

        // Nobody is signed in here, and the lists are handed straight to the state, so no backend
        // answer takes part.
        makeScreen();
        m_screen->displaysState().setDisplays(displaysOf(before));
        m_screen->setCurrentTab(selectedBefore);
        QCOMPARE(m_screen->currentTab(), selectedBefore);
        const QHash<qint64, TabRecord> old = records();
        // Where a view holds each tab: the rows the model says it moved, removed and inserted
        // must be those that really did, so that every delegate stays with its display.
        QHash<qint64, QPersistentModelIndex> held;
        for (int row = 0; row < tabs().rowCount(); ++row)
            held.insert(tabs().slotAt(row).display().id, QPersistentModelIndex(tabs().index(row)));

        QSignalSpy currentTab(m_screen.get(), &DisplaysPageState::currentTabChanged);
        m_screen->displaysState().setDisplays(displaysOf(after));

        QCOMPARE(tabIds(), expectedTabs);
        for (auto it = held.cbegin(); it != held.cend(); ++it) {
            // A persistent index follows a moved row and turns invalid when its row is removed or
            // the model is reset. Answering a new list with a full reset would therefore fail here
            // for the ids that stay. In "reordered", the index taken for id 3 at row 2 must still
            // give 3 from row 0.
            QCOMPARE(it.value().isValid(), expectedTabs.contains(it.key()));
            if (it.value().isValid())
                QCOMPARE(it.value().data(DisplayTabListModel::DisplayIdRole).toLongLong(),
                         it.key());
        }
        QCOMPARE(m_screen->currentTab(), selectedAfter);
        // Exactly one signal for each new list, even in "unchanged", where the index is 1 before
        // and after.
        QCOMPARE(currentTab.size(), 1);
        const QHash<qint64, TabRecord> now = records();
        for (qint64 id : expectedTabs) {
            QVERIFY(now.value(id).poller->isRunning());
            QCOMPARE(now.value(id).page->displayId(), id);
            if (old.contains(id)) {
                QCOMPARE(now.value(id).page, old.value(id).page);
                QCOMPARE(now.value(id).poller, old.value(id).poller);
            }
        }
        // The event loop has not run since setDisplays, so the removed pollers can still be
        // inspected by verifyReleased. In "middle gone" this list holds only the record of id 2.
        QList<TabRecord> removed;
        for (auto it = old.cbegin(); it != old.cend(); ++it) {
            if (!now.contains(it.key()))
                removed.append(it.value());
        }
        verifyReleased(removed);
    }

    // Slots are matched by id alone, so a new name for id 1 updates the row in place with a single
    // dataChanged.
    void aRenamedDisplayKeepsItsSlot()
    {
        makeScreen();
        m_screen->displaysState().setDisplays({{1, u"Barra"_s}});
        const QPointer<DisplayPageState> page = tabs().slotAt(0).page();
        QSignalSpy changed(&tabs(), &QAbstractItemModel::dataChanged);
        m_screen->displaysState().setDisplays({{1, u"Cocina"_s}});
        QCOMPARE(tabs().slotAt(0).page(), page.get());
        QCOMPARE(tabs().data(tabs().index(0), DisplayTabListModel::NameRole), u"Cocina"_s);
        QCOMPARE(changed.size(), 1);
    }

    void loadingBeforeAShopAsksToChooseOne()
    {
        signIn();
        makeScreen();
        QSignalSpy snackBar(m_screen.get(), &DisplaysPageState::snackBarRequested);
        m_screen->loadDisplays();
        // Checked without waiting, so the message has to be emitted inside loadDisplays() itself.
        QCOMPARE(snackBar.size(), 1);
        QCOMPARE(snackBar.first().first().toString(), u"Selecciona una tienda"_s);
        QCOMPARE(fixture().overlay.content(), LoadingOverlayState::Content::None);
        // Gives a stray request time to reach the server before checking that there was none.
        QTest::qWait(50);
        QVERIFY(fixture().server->requests().isEmpty());
    }

    void rememberedShopLoadsItsDisplaysOnceByItself()
    {
        makeLoadedScreen({1, 2});
        QCOMPARE(m_screen->selectedShop(), std::optional(centro));
        QVERIFY(m_screen->autoLoaded());
        QCOMPARE(tabs().data(tabs().index(1), DisplayTabListModel::NameRole), u"Display 2"_s);
        QCOMPARE(m_screen->currentTab(), 0);
        waitForOverlayGone();
        // Comparing the whole list checks both that the answer was logged once and that its text
        // is exactly the body sent.
        QCOMPARE(
            fixture().logged(LogLevel::Warning, u"Respuesta: "_s),
            QStringList{u"Respuesta: "_s + QString::fromUtf8(displaysJson(displaysOf({1, 2})))});
        // Leaves time for a second automatic load to show up, so the count of 1 means something.
        QTest::qWait(100);
        QCOMPARE(fixture().requestCount(BackendPaths::displays(centro.id)), 1);
    }

    // Another shop discards every page and makes new ones for the old list, without loading.
    void aSecondShopRebuildsThePagesWithoutLoading()
    {
        makeLoadedScreen({1, 2});
        m_screen->setCurrentTab(1);
        const QHash<qint64, TabRecord> old = records();
        const int generation = m_screen->tabAreaGeneration();
        // Puerto's list differs from centro's on purpose: tabs that still read 1 and 2 after the
        // switch show that nothing was loaded.
        serveDisplays(puerto.id, displaysOf({7}));

        m_screen->shopDropdown()->choose(1);
        QCOMPARE(m_screen->selectedShop(), std::optional(puerto));
        QCOMPARE(tabIds(), (QList<qint64>{1, 2}));
        // Tab 1 was selected and would still be in range, but rebuilding goes back to the first
        // tab, unlike a new list for the same shop.
        QCOMPARE(m_screen->currentTab(), 0);
        QCOMPARE(m_screen->tabAreaGeneration(), generation + 1);
        // The ids are the same as before, so only the identity of the pages and pollers shows that
        // they were replaced.
        for (const TabRecord &record : old)
            QVERIFY(!records().values().contains(record));
        verifyReleased(old.values());
        QTest::qWait(100);
        QCOMPARE(fixture().requestCount(BackendPaths::displays(puerto.id)), 0);

        // Only an explicit load fetches the new shop's displays.
        m_screen->loadDisplays();
        QTRY_COMPARE(tabIds(), QList<qint64>{7});
    }

    void theSameShopAgainChangesNothing()
    {
        makeLoadedScreen({1, 2});
        const QHash<qint64, TabRecord> old = records();
        const int generation = m_screen->tabAreaGeneration();
        // Index 0 is centro, which is already selected. The single request counted below is the
        // one from the first load.
        m_screen->shopDropdown()->choose(0);
        QTest::qWait(100);
        QCOMPARE(records(), old);
        QCOMPARE(m_screen->tabAreaGeneration(), generation);
        QCOMPARE(fixture().requestCount(BackendPaths::displays(centro.id)), 1);
    }

    // A reload with the same displays keeps every page with its printer and requested ids.
    void anUnchangedReloadPrintsNothingAgain()
    {
        // Stored before the screen is made, so that the page of display 1 comes up with this
        // printer.
        TestSupport::waitForTask(
            fixture().preferences.writeString(RememberedKeys::printerDisplay(1), printerA.url));
        // The server keeps offering printing 5 as "to_print" on every poll, so a page that forgot
        // its requested ids would print it again.
        fixture().server->setRoute(BackendPaths::printings(1),
                                   ScriptedResponse::json(printingsAnswer(5, u"to_print"_s)));
        fixture().server->setRoute(
            BackendPaths::ticket(5),
            ScriptedResponse::withBody(SizedPdf::ticket(u"T"_s), "application/pdf"));
        makeLoadedScreen({1, 2}, 40ms);
        // The first job must have arrived before the snapshot, so that the reload meets a page
        // that has already printed.
        QTRY_COMPARE(fixture().printing.receivedJobs().size(), 1);
        const QHash<qint64, TabRecord> old = records();

        // Created after the first load, so it counts only the reload.
        QSignalSpy reloaded(&m_screen->displaysState(), &DisplaysState::displaysChanged);
        m_screen->loadDisplays();
        QTRY_COMPARE(reloaded.size(), 1);
        QCOMPARE(fixture().requestCount(BackendPaths::displays(centro.id)), 2);
        const int pollsBefore = fixture().requestCount(BackendPaths::printings(1));
        // Waits for three more polls after the reload, each offering printing 5 again. Without
        // them the job count of 1 below could simply mean that no poll had happened yet.
        QTRY_VERIFY(fixture().requestCount(BackendPaths::printings(1)) >= pollsBefore + 3);
        QCOMPARE(records(), old);
        QCOMPARE(old.value(1).page->requestedIds(), QSet<qint64>{5});
        QCOMPARE(old.value(1).page->selectedPrinter(), std::optional(printerA));
        QCOMPARE(fixture().printing.receivedJobs().size(), 1);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(5)), 1);
    }

    void reloadWithoutTheSelectedLastDisplaySelectsTheNewLast()
    {
        makeLoadedScreen({1, 2, 3});
        m_screen->setCurrentTab(2);
        const TabRecord lost = records().value(3);
        serveDisplays(centro.id, displaysOf({1, 2}));
        // Runs right after the screen has reconciled its tabs.
        bool releasedAtOnce = false;
        QObject context;
        // Slots on one signal run in the order they were connected, so this is connected after the
        // screen exists. The context object is declared after the flag and is destroyed before it,
        // which ends the connection while the captured variables still exist.
        connect(&m_screen->displaysState(), &DisplaysState::displaysChanged, &context,
                [&] { releasedAtOnce = lost.poller && lost.poller->isReleased(); });
        m_screen->loadDisplays();
        QTRY_COMPARE(tabIds(), (QList<qint64>{1, 2}));
        QCOMPARE(m_screen->currentTab(), 1);
        QVERIFY(releasedAtOnce);
        // The event loop runs while QTRY_COMPARE waits, so the poller may be deleted already. That
        // is why verifyReleased, which needs it alive, is not used here.
        QTRY_VERIFY(lost.poller.isNull());
        QVERIFY(lost.page.isNull());
    }

    void anEmptyListLeavesNoTabsAndNoToast()
    {
        makeLoadedScreen({1});
        serveDisplays(centro.id, {});
        bool toastShown = false;
        QObject context;
        // A toast could appear and vanish before the end of the test, so each content change is
        // watched rather than only the final state. The same [] body sent with status 404 does
        // show one, as failedLoadsKeepTheTabs checks.
        connect(&fixture().overlay, &LoadingOverlayState::contentChanged, &context, [&] {
            toastShown =
                toastShown || fixture().overlay.content() == LoadingOverlayState::Content::Error;
        });
        m_screen->loadDisplays();
        QTRY_COMPARE(tabs().rowCount(), 0);
        QCOMPARE(m_screen->currentTab(), -1);
        waitForOverlayGone();
        QVERIFY(!toastShown);
    }

    void failedLoadsKeepTheTabs_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<QString>("toast");
        // Only whether this is empty matters to the test: empty expects no logged connection
        // error, anything else expects one.
        QTest::addColumn<QString>("errorLine");

        // An error status is reported as a shop without displays and logs no connection error,
        // whether it is 404 or 500.
        QTest::newRow("404") << ScriptedResponse::json("[]", 404)
                             << u"La tienda seleccionada no tiene displays"_s << QString();
        QTest::newRow("500") << ScriptedResponse::json("{}", 500)
                             << u"La tienda seleccionada no tiene displays"_s << QString();
        QTest::newRow("not JSON") << ScriptedResponse::json("<html>") << u"Error de conexión"_s
                                  << u"Connection error: "_s;
        // The JSON is well formed, but the id is text where a number is needed, and that is
        // treated like an unreadable answer.
        QTest::newRow("not a display")
            << ScriptedResponse::json("[{\"id\":\"uno\",\"name\":\"Barra\"}]")
            << u"Error de conexión"_s << u"Connection error: "_s;
        ScriptedResponse silent;
        silent.neverAnswer = true;
        QTest::newRow("time-out") << silent << u"Error de conexión"_s << u"Connection error: "_s;
    }

    void failedLoadsKeepTheTabs()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(QString, toast);
        QFETCH(QString, errorLine);

        makeLoadedScreen({1, 2});
        const QHash<qint64, TabRecord> old = records();
        // Shortened after the first load, so only the failing one is affected. The silent row
        // depends on it to give up well before QTRY_COMPARE does.
        fixture().httpClient->setTimeLimit(300ms);
        fixture().server->setRoute(BackendPaths::displays(centro.id), response);
        m_screen->loadDisplays();
        QTRY_COMPARE(fixture().overlay.content(), LoadingOverlayState::Content::Error);
        QCOMPARE(fixture().overlay.text(), toast);
        QCOMPARE(records(), old);
        // The stored list must survive as well as the tabs, otherwise the two would disagree after
        // a failure.
        QCOMPARE(m_screen->displaysState().displays(), displaysOf({1, 2}));
        const QStringList errors = fixture().logged(LogLevel::Error, u"Connection error: "_s);
        QCOMPARE(errors.size(), errorLine.isEmpty() ? 0 : 1);
    }

    void repeatedIdsKeepTheFirstAndNameTheId()
    {
        signIn();
        rememberShop(centro.id);
        serveDisplays(centro.id, {{4, u"Barra"_s}, {4, u"Cocina"_s}, {5, u"Caja"_s}});
        makeScreen();
        QTRY_COMPARE(tabs().rowCount(), 2);
        // The repeat is removed from the state's own list, not just from the tabs: Barra came
        // first and wins over Cocina, and Caja is untouched.
        QCOMPARE(m_screen->displaysState().displays(),
                 (QList<quelmora::Display>{{4, u"Barra"_s}, {5, u"Caja"_s}}));
        const QStringList warnings = fixture().logged(LogLevel::Warning, u"Display 4"_s);
        QCOMPARE(warnings.size(), 1);
    }

    // An answer for a screen that has gone is dropped.
    void anAnswerAfterTheScreenIsGoneIsDropped()
    {
        signIn();
        rememberShop(centro.id);
        ScriptedResponse held = ScriptedResponse::json(displaysJson(displaysOf({1})));
        held.holdUntilReleased = true;
        fixture().server->setRoute(BackendPaths::displays(centro.id), held);
        makeScreen();
        // Waits until the server holds the request, so the screen is disposed of while its answer
        // is still outstanding.
        QTRY_COMPARE(fixture().server->heldCount(), 1);
        // Ownership is given up because dispose() leads to the screen's deletion; a unique_ptr
        // that still held it would delete it a second time.
        QPointer<DisplaysPageState> screen(m_screen.release());
        screen->dispose();
        fixture().server->releaseHeld();
        QTRY_VERIFY(screen.isNull());
        // Time for the released answer to arrive. Had it been handled, its "Respuesta: " line
        // would be in the log.
        QTest::qWait(100);
        QVERIFY(fixture().logged(LogLevel::Warning, u"Respuesta: "_s).isEmpty());
    }

    void disposingStopsEveryPollerAtOnce()
    {
        makeLoadedScreen({1, 2});
        const QHash<qint64, TabRecord> old = records();
        QPointer<DisplaysPageState> screen(m_screen.release());
        screen->dispose();
        // Checked before any deferred delete is delivered, so the pollers must be stopped by
        // dispose() itself and not by their destruction.
        for (const TabRecord &record : old) {
            QVERIFY(record.poller->isReleased());
            QVERIFY(!record.poller->isRunning());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen.isNull());
    }
};

// Runs the tests on a QCoreApplication, without a GUI. The moc include after it is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDisplaysPageState)
#include "tst_displays_page_state.moc"
