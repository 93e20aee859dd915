#include "printing/memory_printing_service.h"
#include "state/app_root.h"
#include "stores/memory_preferences_store.h"
#include "stores/remembered_keys.h"

#include "gated_credential_store.h"
#include "sign_in_fixture.h"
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
    std::unique_ptr<SignInFixture> m_fixture;
    std::unique_ptr<MemoryPreferencesStore> m_preferences;
    std::unique_ptr<GatedCredentialStore> m_credentials;
    MemoryPrintingService m_printing;
    std::unique_ptr<AppRoot> m_root;

    // A root on its home screen, signed in as ana, with both credentials remembered.
    HomePageState &signedIn()
    {
        m_root = std::make_unique<AppRoot>(m_fixture->settings(), *m_preferences, *m_credentials,
                                           m_printing);
        m_root->appState()->setUser(User{u"ana@ejemplo.com"_s, {}});
        m_root->showHomePage();
        waitForTask(m_preferences->writeString(RememberedKeys::savedEmail, u"ana@ejemplo.com"_s));
        waitForTask(m_credentials->inner().write(RememberedKeys::savedPassword, u"clave"_s));
        return *m_root->homePage();
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<SignInFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        m_preferences = std::make_unique<MemoryPreferencesStore>();
        m_credentials = std::make_unique<GatedCredentialStore>();
    }

    void cleanup()
    {
        m_root.reset();
        m_credentials.reset();
        m_preferences.reset();
        m_fixture.reset();
    }

    void showsTheSignedInEmail()
    {
        HomePageState &home = signedIn();
        QCOMPARE(home.userEmail(), u"ana@ejemplo.com"_s);
        QSignalSpy spy(&home, &HomePageState::userEmailChanged);
        m_root->appState()->setUser(User{u"otra@ejemplo.com"_s, {}});
        QCOMPARE(spy.size(), 1);
        QCOMPARE(home.userEmail(), u"otra@ejemplo.com"_s);
    }

    void logoutForgetsCredentialsThenShowsLoginScreen()
    {
        HomePageState &home = signedIn();
        QStringList order;
        m_credentials->setOnCall([&](const QString &call) {
            order << call + (m_preferences->contains(RememberedKeys::savedEmail)
                                 ? u" (e-mail still remembered)"_s
                                 : u" (e-mail forgotten)"_s);
        });
        m_credentials->setHeld(true);
        QSignalSpy screens(m_root.get(), &AppRoot::screenChanged);

        home.logout();
        QCOMPARE(order, QStringList({u"remove saved_password (e-mail forgotten)"_s}));
        // The screen stays until the second removal has finished.
        QCOMPARE(screens.size(), 0);
        m_credentials->release();
        QTRY_COMPARE(m_credentials->waitingCount(), 0);

        QCOMPARE(screens.size(), 1);
        LoginPageState *login = m_root->loginPage();
        QVERIFY(login);
        QVERIFY(!m_credentials->inner().contains(RememberedKeys::savedPassword));
        // Nothing is remembered, so the new login screen waits for the operator.
        QCOMPARE(login->email(), u""_s);
        QCOMPARE(m_root->loadingOverlay()->content(), LoadingOverlayState::Content::None);
        // The previous user stays until the next sign-in.
        QCOMPARE(m_root->appState()->userEmail(), u"ana@ejemplo.com"_s);
    }

    void logoutDoesNotReplaceAScreenThatIsGone()
    {
        HomePageState &home = signedIn();
        m_credentials->setHeld(true);
        home.logout();
        QCOMPARE(m_credentials->waitingCount(), 1);

        m_root->showLoginPage();
        LoginPageState *shown = m_root->loginPage();
        QSignalSpy screens(m_root.get(), &AppRoot::screenChanged);
        m_credentials->release();
        // The rest of the logout runs on at once when the removal comes back.
        QTRY_COMPARE(m_credentials->waitingCount(), 0);

        // Both removals still finish; the screen shown meanwhile stays.
        QVERIFY(!m_preferences->contains(RememberedKeys::savedEmail));
        QVERIFY(!m_credentials->inner().contains(RememberedKeys::savedPassword));
        QCOMPARE(screens.size(), 0);
        QCOMPARE(m_root->loginPage(), shown);
    }
};

QTEST_GUILESS_MAIN(TestHomePageLogout)
#include "tst_home_page_logout.moc"
