#include "program_tray.h"
#include "state/app_root.h"
#include "state/displays_page_state.h"
#include "state/home_page_state.h"
#include "state/login_page_state.h"
#include "state/program_health_state.h"
#include "stores/remembered_keys.h"

#include "backend_endpoints.h"
#include "printings_answer.h"
#include "program_fixture.h"
#include "task_wait.h"

#include <QAction>
#include <QApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <memory>

using namespace quelmora;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QByteArray printingsPath = BackendPaths::printings(1);
const QByteArray printingsJson = printingsAnswer(1, u"printed"_s);

} // namespace

// The program's tray icon as it runs at the counter, on a display with a tray host: the real
// root signed in against the HTTPS test server, its window closed and shown again, a display
// that loses the backend, and "Salir".
class TestProgramTray : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_program;
    AppRoot *m_root = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<ProgramTray> m_tray;

    [[nodiscard]] int polls() const { return m_program->requestCount(printingsPath); }

    // The tooltip as the tray draws it: markup in a display's name reads as written.
    [[nodiscard]] QString drawnToolTip() const
    {
        const QString toolTip = m_tray->icon().toolTip();
        if (!Qt::mightBeRichText(toolTip))
            return toolTip;
        QTextDocument drawn;
        drawn.setHtml(toolTip);
        return drawn.toPlainText();
    }

    void waitForPolls(int count)
    {
        const int before = polls();
        QTRY_VERIFY_WITH_TIMEOUT(polls() >= before + count, 20000);
    }

    void showWindow()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The tray host may still be starting.
        if (!QTest::qWaitFor([] { return ProgramTray::isAvailable(); }, 5000))
            QSKIP("There is no system tray on the test platform (run under tools/with-tray-host "
                  "with Xvfb and trayer installed)");
        m_program = std::make_unique<ProgramFixture>();
        QVERIFY2(m_program->isReady(), qPrintable(m_program->error()));
        TestHttpsServer &server = *m_program->server;
        server.setRoute(
            BackendPaths::signIn(),
            ScriptedResponse::json(
                R"({"id":1,"email":"ana@ejemplo.com","shops":[{"id":10,"name":"Centro"}]})"));
        server.setRoute(BackendPaths::displays(10),
                        ScriptedResponse::json(R"([{"id":1,"name":"Mostrador <b>1</b>"}])"));
        server.setRoute(printingsPath, ScriptedResponse::json(printingsJson));
        TestSupport::waitForTask(m_program->preferences.writeInt(RememberedKeys::savedShopId, 10));

        m_root = &m_program->makeRoot();
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(400, 300);
        showWindow();
        m_tray = std::make_unique<ProgramTray>(m_root->health(), *m_window);
        QTRY_VERIFY(m_tray->icon().isVisible());
    }

    void cleanupTestCase()
    {
        m_tray.reset();
        m_window.reset();
        m_root = nullptr;
        m_program.reset();
    }

    // The tests below run in order, as an operator would go.

    // Before any display polls, closing the window closes it, as without a tray.
    void closingWithoutPollingCloses()
    {
        QVERIFY(m_root->loginPage());
        QCOMPARE(m_tray->icon().toolTip(), u"Quelmora: todo en orden"_s);
        QSignalSpy notified(m_tray.get(), &ProgramTray::notified);
        QVERIFY(m_window->close());
        QVERIFY(!m_window->isVisible());
        QCOMPARE(notified.size(), 0);
        showWindow();
    }

    // While displays poll, closing only hides the window, with one notification, and printing
    // goes on; "Mostrar" brings the window back.
    void closingWhilePollingHidesToTheTray()
    {
        LoginPageState *login = m_root->loginPage();
        QVERIFY(login);
        login->setEmail(u"ana@ejemplo.com"_s);
        login->setPassword(u"clave"_s);
        login->_submit();
        QTRY_VERIFY(m_root->homePage());
        m_root->homePage()->selectDestination(HomePageState::DisplaysDestination);
        DisplaysPageState *displays = m_root->homePage()->displaysPage();
        QVERIFY(displays);
        // Long enough that a slow answer never counts as a lost backend here.
        displays->setPollInterval(1s);
        QTRY_VERIFY(m_root->health().isPolling());
        waitForPolls(1);

        QSignalSpy notified(m_tray.get(), &ProgramTray::notified);
        QVERIFY(!m_window->close());
        QVERIFY(!m_window->isVisible());
        QCOMPARE(notified.size(), 1);
        QCOMPARE(notified.at(0).at(1).toString(), u"Sigue imprimiendo en segundo plano"_s);
        waitForPolls(2);
        QVERIFY(m_root->homePage()->displaysPage());

        m_tray->showAction()->trigger();
        QVERIFY(m_window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY2(notified.size() == 1, qPrintable(notified.last().at(1).toString()));
    }

    // A display that loses the backend is named in the tooltip and told once; the tooltip says
    // all is well again once it is back.
    void aLostBackendIsToldOnce()
    {
        QSignalSpy notified(&m_root->health(), &ProgramHealthState::notificationRequested);
        QSignalSpy shown(m_tray.get(), &ProgramTray::notified);
        m_program->server->setRoute(printingsPath, ScriptedResponse::json("{}", 500));
        const QString prefix = u"Mostrador <b>1</b>: Sin conexión con el servidor desde "_s;
        QTRY_VERIFY(drawnToolTip().startsWith(u"Quelmora: "_s + prefix));
        QTRY_COMPARE(notified.size(), 1);
        waitForPolls(3);
        QCOMPARE(notified.size(), 1);
        QCOMPARE(notified.at(0).at(0).toString(), u"Problema de impresión"_s);
        const QString message = notified.at(0).at(1).toString();
        QVERIFY2(message.startsWith(prefix), qPrintable(message));
        QCOMPARE(drawnToolTip(), u"Quelmora: "_s + message);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).at(1).toString(), message);

        m_program->server->setRoute(printingsPath, ScriptedResponse::json(printingsJson));
        QTRY_COMPARE(m_tray->icon().toolTip(), u"Quelmora: todo en orden"_s);
        QCOMPARE(notified.size(), 1);
    }

    // "Salir" ends the program's event loop even while displays poll.
    void quitEndsTheProgram()
    {
        QVERIFY(m_root->health().isPolling());
        QTimer::singleShot(0, m_tray->quitAction(), &QAction::trigger);
        // Should "Salir" not quit, the loop ends with another code after a while.
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, qApp, [] { QCoreApplication::exit(3); });
        safety.start(20s);
        QCOMPARE(QApplication::exec(), 0);
    }
};

QTEST_MAIN(TestProgramTray)
#include "tst_program_tray.moc"
