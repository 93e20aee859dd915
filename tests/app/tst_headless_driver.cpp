// The run without a window, over the program's root with no view: HeadlessDriver takes the
// remembered set-up to printing, and its stop waits for a ticket being handed over, but not
// for long. Against the HTTPS test server, the in-memory printing service and stores.
#include "headless_driver.h"

#include "backend_endpoints.h"
#include "printings_answer.h"
#include "program_fixture.h"
#include "sized_pdf.h"
#include "task_wait.h"

#include "state/home_page_state.h"
#include "stores/remembered_keys.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

constexpr qint64 shopId = 1;
constexpr qint64 displayId = 7;
constexpr qint64 printingId = 31;
const QString printerUrl = u"pdf-a"_s;
const QString email = u"ana@ejemplo.com"_s;

} // namespace

class TestHeadlessDriver : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_fixture;

    ProgramFixture &fixture() { return *m_fixture; }

    void remember(const QString &key, const QString &value)
    {
        QVERIFY(TestSupport::waitForTask(fixture().preferences.writeString(key, value)));
    }

    // The counter as the window leaves it, and a backend with one ticket waiting on it.
    void setUpCounter()
    {
        remember(RememberedKeys::savedEmail, email);
        QVERIFY(TestSupport::waitForTask(
            fixture().preferences.writeInt(RememberedKeys::savedShopId, shopId)));
        remember(RememberedKeys::printerDisplay(displayId), printerUrl);
        QVERIFY(TestSupport::waitForTask(
            fixture().credentials.write(RememberedKeys::savedPassword, u"secreto"_s)));
        fixture().printing.setPrinters({PrinterEntry{printerUrl, u"Impresora A"_s}});
        fixture().server->setRoute(
            BackendPaths::signIn(),
            ScriptedResponse::json("{\"id\":1,\"email\":\"" + email.toUtf8() +
                                   "\",\"shops\":[{\"id\":1,\"name\":\"Centro\"}]}"));
        fixture().server->setRoute(BackendPaths::displays(shopId),
                                   ScriptedResponse::json("[{\"id\":7,\"name\":\"Mostrador\"}]"));
        fixture().server->setRoute(
            BackendPaths::printings(displayId),
            ScriptedResponse::json(printingsAnswer(printingId, u"to_print"_s)));
        fixture().server->setRoute(
            BackendPaths::ticket(printingId),
            ScriptedResponse::withBody(SizedPdf::ticket(u"T"_s), "application/pdf"));
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(fixture().isReady(), qPrintable(fixture().error()));
    }

    void cleanup() { m_fixture.reset(); }

    void takesTheRememberedSetUpToPrinting()
    {
        setUpCounter();
        AppRoot &root = fixture().makeRoot();
        HeadlessDriver driver(root, fixture().preferences);
        QTRY_COMPARE_WITH_TIMEOUT(fixture().printing.receivedJobs().size(), 1, 20000);
        QVERIFY(root.homePage());
        QCOMPARE(root.homePage()->currentPage(), int(HomePageState::DisplaysDestination));
        QVERIFY(!fixture().logged(LogLevel::Info, u"Iniciaste sesión como "_s + email).isEmpty());
    }

    // The stop waits for the document of a job that exists, and ends as soon as it went.
    void stopWaitsForTheHandOverInProgress()
    {
        setUpCounter();
        fixture().printing.setSendingsHeld(true);
        AppRoot &root = fixture().makeRoot();
        HeadlessDriver driver(root, fixture().preferences);
        QSignalSpy stopped(&driver, &HeadlessDriver::stopped);
        QTRY_COMPARE_WITH_TIMEOUT(root.pipeline().handOversInProgress(), 1, 20000);

        driver.stop();
        QVERIFY(root.homePage()->displaysPage()->tabs()->rowCount() == 0);
        QCOMPARE(stopped.size(), 0);
        fixture().printing.releaseSendings();
        QTRY_COMPARE(stopped.size(), 1);
        QCOMPARE(root.pipeline().handOversInProgress(), 0);
        QCOMPARE(fixture().printing.receivedJobs().size(), 1);
    }

    // A hand-over that does not end does not keep the program from stopping.
    void stopEndsAfterTheGraceWhenAHandOverHangs()
    {
        setUpCounter();
        fixture().printing.setSendingsHeld(true);
        AppRoot &root = fixture().makeRoot();
        HeadlessDriver driver(root, fixture().preferences);
        QSignalSpy stopped(&driver, &HeadlessDriver::stopped);
        QTRY_COMPARE_WITH_TIMEOUT(root.pipeline().handOversInProgress(), 1, 20000);
        driver.stop();
        QVERIFY(stopped.wait(int(HeadlessDriver::handOverGrace.count()) + 5000));
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(root.pipeline().handOversInProgress(), 1);
    }

    void noRememberedEmailCannotStart()
    {
        AppRoot &root = fixture().makeRoot();
        HeadlessDriver driver(root, fixture().preferences);
        QSignalSpy cannot(&driver, &HeadlessDriver::cannotStart);
        QTRY_COMPARE(cannot.size(), 1);
        QVERIFY(cannot.first().first().toString().contains(u"--sign-in"_s));
        QCOMPARE(fixture().requestCount(BackendPaths::signIn()), 0);
    }
};

QTEST_GUILESS_MAIN(TestHeadlessDriver)
#include "tst_headless_driver.moc"
