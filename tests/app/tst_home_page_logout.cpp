#include "state/app_root.h"
#include "stores/remembered_keys.h"

#include "program_fixture.h"
#include "task_wait.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quelmora;

using namespace Qt::StringLiterals;
using TestSupport::waitForTask;

// The home screen's logout through the application root: the credentials go first, then the
// screen.
class TestHomePageLogout : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_fixture;

    [[nodiscard]] AppRoot &root() const { return *m_fixture->root(); }

    // A root on its home screen, signed in as ana, with both credentials remembered.
    HomePageState &signedIn()
    {
        AppRoot &root = m_fixture->makeRoot();
        root.appState()->setUser(User{u"ana@ejemplo.com"_s, {}});
        root.showHomePage();
        waitForTask(
            m_fixture->preferences.writeString(RememberedKeys::savedEmail, u"ana@ejemplo.com"_s));
        waitForTask(
            m_fixture->credentials.inner().write(RememberedKeys::savedPassword, u"clave"_s));
        return *root.homePage();
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
    }

    void cleanup() { m_fixture.reset(); }

    void showsTheSignedInEmail()
    {
        HomePageState &home = signedIn();
        QCOMPARE(home.userEmail(), u"ana@ejemplo.com"_s);
        QSignalSpy spy(&home, &HomePageState::userEmailChanged);
        root().appState()->setUser(User{u"otra@ejemplo.com"_s, {}});
        QCOMPARE(spy.size(), 1);
        QCOMPARE(home.userEmail(), u"otra@ejemplo.com"_s);
    }

    void logoutForgetsCredentialsThenShowsLoginScreen()
    {
        HomePageState &home = signedIn();
        QStringList order;
        m_fixture->credentials.setOnCall([&](const QString &call) {
            order << call + (m_fixture->preferences.contains(RememberedKeys::savedEmail)
                                 ? u" (e-mail still remembered)"_s
                                 : u" (e-mail forgotten)"_s);
        });
        m_fixture->credentials.setHeld(true);
        QSignalSpy screens(&root(), &AppRoot::screenChanged);

        home.logout();
        QCOMPARE(order, QStringList({u"remove saved_password (e-mail forgotten)"_s}));
        // The screen stays until the second removal has finished.
        QCOMPARE(screens.size(), 0);
        m_fixture->credentials.release();
        QTRY_COMPARE(m_fixture->credentials.waitingCount(), 0);

        QCOMPARE(screens.size(), 1);
        LoginPageState *login = root().loginPage();
        QVERIFY(login);
        QVERIFY(!m_fixture->credentials.inner().contains(RememberedKeys::savedPassword));
        // Nothing is remembered, so the new login screen waits for the operator.
        QCOMPARE(login->email(), u""_s);
        QCOMPARE(root().loadingOverlay()->content(), LoadingOverlayState::Content::None);
        // The previous user stays until the next sign-in.
        QCOMPARE(root().appState()->userEmail(), u"ana@ejemplo.com"_s);
    }

    void logoutDoesNotReplaceAScreenThatIsGone()
    {
        HomePageState &home = signedIn();
        m_fixture->credentials.setHeld(true);
        home.logout();
        QCOMPARE(m_fixture->credentials.waitingCount(), 1);

        root().showLoginPage();
        LoginPageState *shown = root().loginPage();
        QSignalSpy screens(&root(), &AppRoot::screenChanged);
        m_fixture->credentials.release();
        // The rest of the logout runs on at once when the removal comes back.
        QTRY_COMPARE(m_fixture->credentials.waitingCount(), 0);

        // Both removals still finish; the screen shown meanwhile stays.
        QVERIFY(!m_fixture->preferences.contains(RememberedKeys::savedEmail));
        QVERIFY(!m_fixture->credentials.inner().contains(RememberedKeys::savedPassword));
        QCOMPARE(screens.size(), 0);
        QCOMPARE(root().loginPage(), shown);
    }
};

QTEST_GUILESS_MAIN(TestHomePageLogout)
#include "tst_home_page_logout.moc"
