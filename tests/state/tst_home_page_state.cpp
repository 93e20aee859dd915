/*
 * Drives a real home screen against a scripted backend and checks which page it holds, what goes
 * away with that page, and how it answers its side tasks: diagnostics, version, update check and
 * autostart. A fresh fixture is made before a test runs, and the test builds the screen itself
 * once the user, the routes or the private home folder it needs are in place. Results that need
 * the event loop are awaited with the QTRY macros, while what must hold at once is checked
 * straight after the call. Objects that delete themselves are watched through QPointer, which
 * turns null when they are gone.
 */
#include "backend_endpoints.h"
#include "private_home.h"
#include "program_fixture.h"
#include "services/poller_service.h"
#include "state/display_page_state.h"
#include "state/displays_page_state.h"
#include "state/history_page_state.h"
#include "state/home_page_state.h"
#include "state/printer_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

// The ids here must match the ones in signInWithOneDisplay: shop 10 is the user's shop and the
// remembered one, and display 1 is the one its answer lists. With other ids the routes and the
// request counts would speak of different paths.
const QByteArray displaysPath = BackendPaths::displays(10);
const QByteArray printingsPath = BackendPaths::printings(1);
const QByteArray manifestPath = BackendPaths::manifest();

// Hands out a version when the test says so.
class HeldVersion : public QObject
{
    Q_OBJECT

public:
    // The returned lambda is a coroutine that suspends until the signal comes and then yields the
    // signal's argument. The signal is not stored, so one emitted before the wait has begun is
    // lost. That is why a test builds the screen first and emits afterwards.
    HomePageState::VersionSource source()
    {
        return [this]() -> QCoro::Task<QString> {
            co_return co_await qCoro(this, &HeldVersion::released);
        };
    }

Q_SIGNALS:
    void released(const QString &version);
};

} // namespace

class TestHomePageState : public QObject
{
    Q_OBJECT

private:
    // Declared before the screen, which is built from this fixture's context. Members are
    // destroyed in reverse order, so the screen goes first here too.
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<HomePageState> m_home;

    // Valid between init and cleanup; outside them the pointer is null.
    ProgramFixture &fixture() { return *m_fixture; }

    // Signed in with shop 10 remembered, whose display 1 has one printing waiting.
    void signInWithOneDisplay()
    {
        fixture().appState.setUser(User{u"ana@ejemplo.com"_s, {{10, u"Centro"_s}}});
        // The write is waited for, so a screen built after this call finds the shop already
        // stored.
        TestSupport::waitForTask(fixture().preferences.writeInt(RememberedKeys::savedShopId, 10));
        fixture().server->setRoute(displaysPath,
                                   ScriptedResponse::json("[{\"id\":1,\"name\":\"Mostrador\"}]"));
        // Display 1 answers with an empty list, so its poller gets a valid reply with no printing
        // in it.
        fixture().server->setRoute(printingsPath, ScriptedResponse::json("{\"data\":[]}"));
    }

    // The displays screen once its display's page is up.
    DisplaysPageState &openDisplays()
    {
        m_home->selectDestination(HomePageState::DisplaysDestination);
        // This is null until the displays destination has been selected, so it is read after that
        // call.
        DisplaysPageState *displays = m_home->displaysPage();
        // On failure the macro runs a plain return, which would not compile in a function that
        // yields a reference. Inside the lambda it leaves just the lambda: the failure is recorded
        // and the caller still goes on.
        [&] { QTRY_COMPARE(displays->tabs()->rowCount(), 1); }();
        return *displays;
    }

private Q_SLOTS:
    // The version lies between the two that theUpdateCheckAnswers offers, 0.0.1 and 99.0.0.
    void initTestCase() { QCoreApplication::setApplicationVersion(u"1.0.0"_s); }

    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
    }

    void cleanup()
    {
        // The screen goes before the fixture whose context it was given. Resetting is harmless for
        // tests that leave this pointer empty.
        m_home.reset();
        m_fixture.reset();
    }

    void startsOnThePrinterPageWithoutPolling()
    {
        // With a shop and a display available there is something to poll, which gives the count of
        // zero below its meaning.
        signInWithOneDisplay();
        m_home = std::make_unique<HomePageState>(fixture().context());
        QCOMPARE(m_home->currentPage(), 0);
        QVERIFY(m_home->printerPage());
        QVERIFY(!m_home->displaysPage());
        QVERIFY(m_home->console());
        // An absence cannot be awaited with QTRY, since zero requests is true from the start; a
        // fixed wait gives a wrong request time to show up.
        QTest::qWait(100);
        QCOMPARE(fixture().requestCount(displaysPath), 0);
        QCOMPARE(m_home->userEmail(), u"ana@ejemplo.com"_s);
    }

    // The bundle is written without blocking, and a toast says where it went or why not.
    void exportedDiagnosticsAreToldInAToast_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved") << u"Documents"_s << true;
        QTest::newRow("missing folder") << u"no-such-folder"_s << false;
    }

    void exportedDiagnosticsAreToldInAToast()
    {
        QFETCH(QString, folder);
        QFETCH(bool, saved);
        const QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(u"Documents"_s));
        // The name has no extension and the export adds it: a path ending in Documents/diagnostico
        // becomes Documents/diagnostico.zip. In the second row the parent folder was never made,
        // so the write must fail.
        const QString path = dir.filePath(folder + u"/diagnostico"_s);
        m_home = std::make_unique<HomePageState>(fixture().context());
        const QString suggested = m_home->suggestedDiagnosticsFile().toLocalFile();
        QVERIFY2(QFileInfo(suggested).fileName().startsWith(u"quelmora-diagnostico-"_s),
                 qPrintable(suggested));

        m_home->exportDiagnostics(QUrl::fromLocalFile(path));
        // The flag is already set when the call returns, and the result comes later through the
        // event loop.
        QVERIFY(m_home->exportingDiagnostics());
        QTRY_VERIFY_WITH_TIMEOUT(!m_home->exportingDiagnostics(), 30000);
        LoadingOverlayState &overlay = fixture().overlay;
        if (saved) {
            QCOMPARE(overlay.content(), LoadingOverlayState::Content::Success);
            QCOMPARE(overlay.text(), u"Diagnóstico guardado en "_s + path + u".zip"_s);
            QVERIFY(QFile::exists(path + u".zip"_s));
        } else {
            QCOMPARE(overlay.content(), LoadingOverlayState::Content::Error);
            // Just the start is compared, because the reason that follows is not fixed here.
            QVERIFY2(overlay.text().startsWith(u"No se pudo guardar el diagnóstico: "_s),
                     qPrintable(overlay.text()));
            QVERIFY(!QFile::exists(path + u".zip"_s));
        }
    }

    void nobodySignedInReadsInvitado()
    {
        m_home = std::make_unique<HomePageState>(fixture().context());
        QCOMPARE(m_home->userEmail(), u"Invitado"_s);
        QSignalSpy email(m_home.get(), &HomePageState::userEmailChanged);
        fixture().appState.setUser(User{u"luis@ejemplo.com"_s, {}});
        QCOMPARE(email.size(), 1);
        QCOMPARE(m_home->userEmail(), u"luis@ejemplo.com"_s);
    }

    // Leaving the displays screen stops its pollers at once; coming back starts new ones that
    // have sent nothing yet.
    void switchingPagesReplacesThePageWithEverythingItOwns()
    {
        signInWithOneDisplay();
        m_home = std::make_unique<HomePageState>(fixture().context());
        QPointer<PrinterPageState> printerPage = m_home->printerPage();
        QSignalSpy pages(m_home.get(), &HomePageState::currentPageChanged);

        DisplaysPageState &displays = openDisplays();
        QCOMPARE(pages.size(), 1);
        QCOMPARE(m_home->currentPage(), 1);
        QVERIFY(!m_home->printerPage());
        QPointer<DisplaysPageState> firstDisplays = &displays;
        // A plain pointer would dangle once the page is left; this one can still be asked whether
        // its object is gone.
        QPointer<PollerService> firstPoller = displays.tabs()->slotAt(0).poller();
        QPointer<DisplayPageState> firstPage = displays.tabs()->slotAt(0).page();
        QVERIFY(firstPoller->isRunning());

        // The same destination keeps the page shown.
        m_home->selectDestination(HomePageState::DisplaysDestination);
        QCOMPARE(m_home->displaysPage(), firstDisplays.get());
        QCOMPARE(pages.size(), 1);

        m_home->selectDestination(HomePageState::PrinterDestination);
        // Checked before any event is processed: the poller has to stop within the call itself,
        // not when it is deleted later.
        QVERIFY(firstPoller->isReleased());
        QVERIFY(!firstPoller->isRunning());
        QVERIFY(m_home->printerPage());
        QCOMPARE(m_home->currentPage(), 0);
        // Deferred deletions wait for the event loop, which this test has not returned to, so they
        // are delivered by hand. Without this the pointers below would still be set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(firstDisplays.isNull());
        QVERIFY(firstPage.isNull());
        QVERIFY(firstPoller.isNull());
        QVERIFY(printerPage.isNull());

        DisplaysPageState &again = openDisplays();
        QVERIFY(again.tabs()->slotAt(0).poller()->isRunning());
        QVERIFY(again.tabs()->slotAt(0).page()->requestedIds().isEmpty());
        // One request for each of the two visits; selecting the same destination in between added
        // none.
        QCOMPARE(fixture().requestCount(displaysPath), 2);

        // A number that matches no destination is ignored, so the displays page, index 1, stays.
        m_home->selectDestination(5);
        QCOMPARE(m_home->currentPage(), 1);
    }

    // Leaving the history and coming back builds a new page, which reads the journal again.
    void reenteringTheHistoryBuildsANewPage()
    {
        signInWithOneDisplay();
        m_home = std::make_unique<HomePageState>(fixture().context());
        m_home->selectDestination(HomePageState::HistoryDestination);
        QCOMPARE(m_home->currentPage(), 2);
        QPointer<HistoryPageState> first = m_home->historyPage();
        QVERIFY(first);
        QVERIFY(!m_home->printerPage());
        QVERIFY(!m_home->displaysPage());
        QTRY_VERIFY(first->loaded());
        QCOMPARE(first->records()->rowCount(), 0);

        m_home->selectDestination(HomePageState::PrinterDestination);
        QVERIFY(!m_home->historyPage());
        // The page is disposed within the call, but the object lives on until its deferred
        // deletion is delivered below.
        QVERIFY(first->isDisposed());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());

        // A record written while the history was away is read by the new page.
        fixture().server->setRoute(BackendPaths::ticket(8), ScriptedResponse::json("{}", 404));
        PrintingRow row;
        row.id = 8;
        row.order = u"#8"_s;
        fixture().pipeline().requestManual(1, row);
        // Waiting for the download request lets the pipeline take up the row while no history page
        // exists.
        QTRY_COMPARE(fixture().requestCount(BackendPaths::ticket(8)), 1);
        m_home->selectDestination(HomePageState::HistoryDestination);
        HistoryPageState *second = m_home->historyPage();
        QVERIFY(second);
        QVERIFY(!second->isDisposed());
        QTRY_VERIFY(second->loaded());
        QTRY_COMPARE(second->records()->rowCount(), 1);
    }

    void disposingTheScreenStopsThePollers()
    {
        signInWithOneDisplay();
        m_home = std::make_unique<HomePageState>(fixture().context());
        QPointer<PollerService> poller = openDisplays().tabs()->slotAt(0).poller();
        // Ownership is given up because dispose leads to the screen's own deletion; left in the
        // unique_ptr, it would be deleted a second time in cleanup.
        QPointer<HomePageState> home(m_home.release());
        home->dispose();
        QVERIFY(poller->isReleased());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(home.isNull());
        QVERIFY(poller.isNull());
    }

    void theVersionArrivesOnceAndIsDroppedWhenTheScreenIsGone()
    {
        HeldVersion version;
        m_home = std::make_unique<HomePageState>(fixture().context(), version.source());
        QCOMPARE(m_home->versionText(), QString());
        QSignalSpy changed(m_home.get(), &HomePageState::versionTextChanged);
        Q_EMIT version.released(u"1.4.2"_s);
        QTRY_COMPARE(m_home->versionText(), u"1.4.2"_s);
        QCOMPARE(changed.size(), 1);

        HeldVersion late;
        QPointer<HomePageState> gone(new HomePageState(fixture().context(), late.source()));
        QSignalSpy lateChange(gone.get(), &HomePageState::versionTextChanged);
        gone->dispose();
        // The answer comes after dispose but before the object is deleted, when a careless
        // continuation could still reach it.
        Q_EMIT late.released(u"9.9.9"_s);
        QTRY_VERIFY(gone.isNull());
        QTest::qWait(20);
        QCOMPARE(lateChange.size(), 0);
    }

    void theUpdateCheckAnswers_data()
    {
        QTest::addColumn<ScriptedResponse>("manifest");
        QTest::addColumn<bool>("newer");

        QTest::newRow("newer") << ScriptedResponse::json("{\"version\":\"99.0.0\",\"url\":\"https:/"
                                                         "/example.org/d\",\"notes\":\"Mejoras\"}")
                               << true;
        QTest::newRow("same or older")
            << ScriptedResponse::json("{\"version\":\"0.0.1\",\"url\":\"u\",\"notes\":\"\"}")
            << false;
        // A manifest that cannot be fetched counts as no update, not as an error of its own.
        QTest::newRow("no manifest") << ScriptedResponse::json("{}", 404) << false;
    }

    void theUpdateCheckAnswers()
    {
        QFETCH(ScriptedResponse, manifest);
        QFETCH(bool, newer);
        fixture().server->setRoute(manifestPath, manifest);
        m_home = std::make_unique<HomePageState>(fixture().context());
        QSignalSpy none(m_home.get(), &HomePageState::noUpdateFound);
        QSignalSpy update(m_home.get(), &HomePageState::updateAvailable);
        m_home->checkForUpdates();
        // No spinner: the screen stays usable during the check.
        QCOMPARE(fixture().overlay.content(), LoadingOverlayState::Content::None);
        // The sum asks for exactly one answer of either kind: 0 + 1 when newer, 1 + 0 otherwise.
        // The next check tells which one came.
        QTRY_COMPARE(none.size() + update.size(), 1);
        QCOMPARE(update.size(), newer ? 1 : 0);
        if (newer)
            QCOMPARE(update.first().first().toString(), u"99.0.0"_s);
        QCOMPARE(HomePageState::noUpdateMessage(), u"No existen actualizaciones disponibles"_s);
    }

    void startingWithTheSystemIsTheUsersAutostartEntry_data()
    {
        QTest::addColumn<QString>("configHome");
        QTest::newRow("XDG_CONFIG_HOME unset") << QString();
        QTest::newRow("XDG_CONFIG_HOME set") << u"conf"_s;
    }

    void startingWithTheSystemIsTheUsersAutostartEntry()
    {
        QFETCH(QString, configHome);
        // Made before the screen, so that the autostart entry is looked up under the private
        // folder and not in the real home of whoever runs the test.
        const PrivateHome home(configHome);
        QVERIFY(home.isValid());
        const QString entryPath = home.autostartFolder() + u"/com.quelmora.PrintServer.desktop"_s;
        m_home = std::make_unique<HomePageState>(fixture().context());
        QVERIFY(!m_home->startsWithSystem());
        QSignalSpy changed(m_home.get(), &HomePageState::startsWithSystemChanged);

        m_home->setStartsWithSystem(true);
        QCOMPARE(changed.size(), 1);
        QVERIFY(m_home->startsWithSystem());
        QFile entry(entryPath);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The newlines on both sides pin the whole line: a key such as TryExec does not match, nor
        // does a path with anything after it.
        const QByteArray exec = "\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + '\n';
        QVERIFY(entry.readAll().contains(exec));

        // A new home screen reads the entry that is there.
        m_home = std::make_unique<HomePageState>(fixture().context());
        QVERIFY(m_home->startsWithSystem());
        // The earlier spy was tied to the screen just replaced, so the new one needs its own.
        QSignalSpy changedAgain(m_home.get(), &HomePageState::startsWithSystemChanged);
        m_home->setStartsWithSystem(false);
        QCOMPARE(changedAgain.size(), 1);
        QVERIFY(!m_home->startsWithSystem());
        QVERIFY(!QFile::exists(entryPath));
        QVERIFY(fixture().logged(LogLevel::Error, u"Autostart"_s).isEmpty());
    }

    void anEntryThatCannotBeWrittenIsLoggedAndStaysOff()
    {
        const PrivateHome home;
        QVERIFY(home.isValid());
        // The configuration folder is a regular file, so nothing can be made below it.
        QFile blocker(home.path() + u"/.config"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_home = std::make_unique<HomePageState>(fixture().context());
        QSignalSpy changed(m_home.get(), &HomePageState::startsWithSystemChanged);

        m_home->setStartsWithSystem(true);
        QVERIFY(!m_home->startsWithSystem());
        // The change is signalled once even though the value is still off, so a switch bound to it
        // reads the value again.
        QCOMPARE(changed.size(), 1);
        const QStringList errors = fixture().logged(LogLevel::Error, u"Autostart entry"_s);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(home.path() + u"/.config/autostart"_s),
                 qPrintable(errors.first()));
    }

    void anUpdateCheckEndingAfterTheScreenIsGoneShowsNothing()
    {
        ScriptedResponse held = ScriptedResponse::json("{}", 404);
        held.holdUntilReleased = true;
        fixture().server->setRoute(manifestPath, held);
        QPointer<HomePageState> home(new HomePageState(fixture().context()));
        QSignalSpy none(home.get(), &HomePageState::noUpdateFound);
        home->checkForUpdates();
        // The screen is disposed only once the server holds the request, so the check is truly
        // under way at that moment.
        QTRY_COMPARE(fixture().server->heldCount(), 1);
        home->dispose();
        fixture().server->releaseHeld();
        QTRY_VERIFY(home.isNull());
        // Leaves time for the released answer to arrive before its absence is checked.
        QTest::qWait(100);
        QCOMPARE(none.size(), 0);
    }
};

// No window is needed here, so a QCoreApplication without a GUI is enough to run the event loop.
QTEST_GUILESS_MAIN(TestHomePageState)
#include "tst_home_page_state.moc"
