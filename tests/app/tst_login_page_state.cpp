#include "logging/log_level.h"
#include "net/backend_api.h"
#include "state/app_root.h"
#include "stores/remembered_keys.h"

#include "backend_answers.h"
#include "backend_endpoints.h"
#include "program_fixture.h"
#include "task_wait.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quelmora;

using namespace Qt::StringLiterals;
using TestSupport::waitForTask;

namespace {

QString storedEmail(MemoryPreferencesStore &preferences)
{
    return waitForTask(preferences.readString(RememberedKeys::savedEmail)).value_or(u"<none>"_s);
}

QString storedPassword(CredentialStore &credentials)
{
    return waitForTask(credentials.read(RememberedKeys::savedPassword)).value_or(u"<none>"_s);
}

} // namespace

class TestLoginPageState : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_fixture;

    ProgramFixture &fixture() { return *m_fixture; }
    GatedCredentialStore &credentials() { return m_fixture->credentials; }

    void remember(const QString &email, const QString &password)
    {
        if (!email.isNull())
            waitForTask(fixture().preferences.writeString(RememberedKeys::savedEmail, email));
        if (!password.isNull())
            waitForTask(credentials().inner().write(RememberedKeys::savedPassword, password));
    }

    AppRoot &makeRoot() { return fixture().makeRoot(); }
    AppRoot &makeRoot(const EndpointSettings &endpoints) { return fixture().makeRoot(endpoints); }

    LoadingOverlayState &overlay() { return *fixture().root()->loadingOverlay(); }

    void answerSignIn(const ScriptedResponse &response)
    {
        fixture().server->setRoute(BackendPaths::signIn(), response);
    }

    [[nodiscard]] int signInRequests() const
    {
        return m_fixture->requestCount(BackendPaths::signIn());
    }

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationVersion(u"1.0.0"_s); }

    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
    }

    void cleanup() { m_fixture.reset(); }

    void validation_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailMessage");
        QTest::addColumn<QString>("passwordMessage");

        const QString noEmail = u"Ingresa un correo electrónico"_s;
        const QString badEmail = u"Ingresa un correo electrónico válido"_s;
        const QString noPassword = u"Ingresa una contraseña"_s;
        QTest::newRow("both empty") << u""_s << u""_s << noEmail << noPassword;
        QTest::newRow("valid") << u"ana@ejemplo.com"_s << u"x"_s << u""_s << u""_s;
        QTest::newRow("password empty") << u"ana@ejemplo.com"_s << u""_s << u""_s << noPassword;
        QTest::newRow("domain without full stop")
            << u"ana@ejemplo"_s << u"x"_s << badEmail << u""_s;
        QTest::newRow("no user part") << u"@ejemplo.com"_s << u"x"_s << badEmail << u""_s;
        QTest::newRow("nothing after full stop")
            << u"ana@ejemplo."_s << u"x"_s << badEmail << u""_s;
        QTest::newRow("two @ in a row") << u"ana@@ejemplo.com"_s << u"x"_s << badEmail << u""_s;
        QTest::newRow("only spaces") << u"   "_s << u"x"_s << badEmail << u""_s;
        QTest::newRow("second @ after a valid start")
            << u"ana@ejemplo.com@otro"_s << u"x"_s << u""_s << u""_s;
        QTest::newRow("spaces count as characters") << u"a b@c d.e f"_s << u"x"_s << u""_s << u""_s;
        QTest::newRow("surrounding spaces")
            << u"  ana@ejemplo.com \n"_s << u"x"_s << u""_s << u""_s;
        QTest::newRow("password of spaces") << u"ana@ejemplo.com"_s << u"   "_s << u""_s << u""_s;
        QTest::newRow("line break before the domain")
            << u"ana@\nejemplo.com"_s << u"x"_s << u""_s << u""_s;
    }

    void validation()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailMessage);
        QFETCH(QString, passwordMessage);
        answerSignIn(ScriptedResponse::json("{}", 401));
        LoginPageState *state = makeRoot().loginPage();
        state->setEmail(email);
        state->setPassword(password);
        QCOMPARE(state->emailMessage(), u""_s);

        state->_submit();

        QCOMPARE(state->emailMessage(), emailMessage);
        QCOMPARE(state->passwordMessage(), passwordMessage);
        // A valid form sends at once: the spinner is the request's first step.
        const bool valid = emailMessage.isEmpty() && passwordMessage.isEmpty();
        QCOMPARE(overlay().content(),
                 valid ? LoadingOverlayState::Content::Busy : LoadingOverlayState::Content::None);
    }

    void messagesStayUntilTheNextSubmission()
    {
        LoginPageState *state = makeRoot().loginPage();
        state->_submit();
        state->setEmail(u"ana@ejemplo.com"_s);
        state->setPassword(u"x"_s);
        QCOMPARE(state->emailMessage(), u"Ingresa un correo electrónico"_s);
        QCOMPARE(state->passwordMessage(), u"Ingresa una contraseña"_s);

        answerSignIn(ScriptedResponse::json("{}", 401));
        state->_submit();
        QCOMPARE(state->emailMessage(), u""_s);
        QCOMPARE(state->passwordMessage(), u""_s);
    }

    void successRemembersSetsUserReplacesScreenThenToasts()
    {
        answerSignIn(ScriptedResponse::json(signInAnswer(u"ana@servidor.com"_s)));
        AppRoot &root = makeRoot();
        LoginPageState *state = root.loginPage();
        state->setEmail(u"\u2003 ana@ejemplo.com\n"_s);
        state->setPassword(u" secreto "_s);

        // Each effect looks at what the ones before it left behind.
        QStringList effects;
        connect(root.appState(), &MyAppState::changed, this, [&] {
            effects << u"user (email %1, password %2)"_s.arg(storedEmail(fixture().preferences),
                                                             storedPassword(credentials().inner()));
        });
        connect(&root, &AppRoot::screenChanged, this, [&] {
            effects << u"screen (home %1, user %2)"_s.arg(int(root.homePage() != nullptr))
                           .arg(root.appState()->userEmail());
        });
        connect(&overlay(), &LoadingOverlayState::contentChanged, this, [&] {
            if (overlay().content() == LoadingOverlayState::Content::Success)
                effects << u"toast %1 (home %2)"_s.arg(overlay().text())
                               .arg(int(root.homePage() != nullptr));
        });

        state->_submit();
        QTRY_COMPARE(overlay().content(), LoadingOverlayState::Content::Success);

        QCOMPARE(effects, QStringList({
                              u"user (email ana@ejemplo.com, password  secreto )"_s,
                              u"screen (home 1, user ana@servidor.com)"_s,
                              u"toast Iniciaste sesión como ana@ejemplo.com (home 1)"_s,
                          }));
        QCOMPARE(credentials().calls(),
                 QStringList({u"read saved_password"_s, u"write saved_password"_s}));
        QCOMPARE(fixture().server->requests().constLast().body,
                 BackendApi::signInBody(u"ana@ejemplo.com"_s, u" secreto "_s).toUtf8());
        QCOMPARE(fixture().logText(), u""_s);
    }

    void refusedSignInChangesNothing()
    {
        remember(u"viejo@ejemplo.com"_s, u"vieja"_s);
        credentials().setHeld(true); // no automatic sign-in for this test
        answerSignIn(ScriptedResponse::json("{\"error\":\"x\"}", 401));
        AppRoot &root = makeRoot();
        LoginPageState *state = root.loginPage();

        QCoro::waitFor(state->_makePostRequest(u"ana@ejemplo.com"_s, u"clave"_s));

        QCOMPARE(overlay().content(), LoadingOverlayState::Content::Error);
        QCOMPARE(overlay().text(), u"Revise su cuenta y contraseña"_s);
        QCOMPARE(storedEmail(fixture().preferences), u"viejo@ejemplo.com"_s);
        QCOMPARE(storedPassword(credentials().inner()), u"vieja"_s);
        QCOMPARE(root.loginPage(), state);
        QVERIFY(!root.appState()->hasUser());
        QCOMPARE(fixture().logText(), u""_s);
    }

    void otherStatusLogsWarningWithBody()
    {
        answerSignIn(ScriptedResponse::withBody("fallo interno", "text/plain; charset=utf-8", 500));
        AppRoot &root = makeRoot();

        QCoro::waitFor(root.loginPage()->_makePostRequest(u"ana@ejemplo.com"_s, u"clave"_s));

        QCOMPARE(overlay().content(), LoadingOverlayState::Content::Error);
        QCOMPARE(overlay().text(), u"Error 500"_s);
        const QString log = fixture().logText();
        QVERIFY2(
            log.contains(u"Intento de login fallido. Status Code: 500. Respuesta: fallo interno"_s),
            qPrintable(log));
        QVERIFY(log.contains(levelSymbol(LogLevel::Warning)));
        QVERIFY(!fixture().preferences.contains(RememberedKeys::savedEmail));
        QVERIFY(!credentials().inner().contains(RememberedKeys::savedPassword));
        QVERIFY(root.loginPage());
    }

    // A long body is quoted by its first 2 KiB and the count of the bytes left out.
    void otherStatusQuotesALongBodyInPart()
    {
        const QByteArray body = QByteArray(2048, 'a') + QByteArray(3000, 'b');
        answerSignIn(ScriptedResponse::withBody(body, "text/plain", 502));
        AppRoot &root = makeRoot();

        QCoro::waitFor(root.loginPage()->_makePostRequest(u"ana@ejemplo.com"_s, u"clave"_s));

        const QString log = fixture().logText();
        const QString quoted = u"Status Code: 502. Respuesta: "_s + QString(2048, u'a') +
                               u"\u2026 (3000 bytes more)"_s;
        QVERIFY2(log.contains(quoted), qPrintable(log));
        QVERIFY(!log.contains(u"ab"_s));
    }

    void failureWithoutUsableAnswer_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("remembered");

        QTest::newRow("connection refused") << false << QByteArray() << false;
        QTest::newRow("record mismatch") << true << QByteArray("{\"id\":5,\"email\":7}") << true;
        QTest::newRow("not JSON") << true << QByteArray("<html>") << true;
    }

    void failureWithoutUsableAnswer()
    {
        QFETCH(bool, reachable);
        QFETCH(QByteArray, body);
        QFETCH(bool, remembered);
        answerSignIn(ScriptedResponse::json(body));
        AppRoot &root =
            makeRoot(reachable ? fixture().endpoints() : fixture().unreachableEndpoints());

        QCoro::waitFor(root.loginPage()->_makePostRequest(u"ana@ejemplo.com"_s, u"clave"_s));

        QCOMPARE(overlay().content(), LoadingOverlayState::Content::Error);
        QCOMPARE(overlay().text(), u"Error de conexión"_s);
        const QString log = fixture().logText();
        QVERIFY2(log.contains(u"Connection error: "_s), qPrintable(log));
        QVERIFY(log.contains(levelSymbol(LogLevel::Error)));
        QCOMPARE(fixture().preferences.contains(RememberedKeys::savedEmail), remembered);
        QCOMPARE(credentials().inner().contains(RememberedKeys::savedPassword), remembered);
        QVERIFY(!root.appState()->hasUser());
        QVERIFY(root.loginPage());
    }

    void unwritableCredentialStoreStillSignsIn()
    {
        credentials().inner().setFailWrites(true);
        answerSignIn(ScriptedResponse::json(signInAnswer(u"ana@ejemplo.com"_s)));
        AppRoot &root = makeRoot();

        QCoro::waitFor(root.loginPage()->_makePostRequest(u"ana@ejemplo.com"_s, u"clave-123"_s));

        QVERIFY(root.homePage());
        QCOMPARE(overlay().content(), LoadingOverlayState::Content::Success);
        const QString log = fixture().logText();
        QVERIFY2(log.contains(u"No se pudo recordar la contraseña"_s), qPrintable(log));
        QVERIFY(log.contains(levelSymbol(LogLevel::Warning)));
        QVERIFY(!log.contains(u"clave-123"_s));
    }

    void rememberedCredentialsSignInAtOnce()
    {
        remember(u"ana@ejemplo.com"_s, u"clave"_s);
        answerSignIn(ScriptedResponse::json(signInAnswer(u"ana@ejemplo.com"_s)));
        AppRoot &root = makeRoot();

        QTRY_VERIFY(root.homePage());
        QCOMPARE(signInRequests(), 1);
        QCOMPARE(fixture().server->requests().constFirst().body,
                 BackendApi::signInBody(u"ana@ejemplo.com"_s, u"clave"_s).toUtf8());
    }

    void incompleteRememberedCredentials_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("unreadable");

        QTest::newRow("nothing remembered") << QString() << QString() << false;
        QTest::newRow("e-mail alone") << u"ana@ejemplo.com"_s << QString() << false;
        QTest::newRow("credential store unreadable") << u"ana@ejemplo.com"_s << u"clave"_s << true;
    }

    void incompleteRememberedCredentials()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, unreadable);
        remember(email, password);
        credentials().inner().setFailReads(unreadable);
        AppRoot &root = makeRoot();
        LoginPageState *state = root.loginPage();

        // The in-memory stores answer at once, so the screen has looked at them already.
        QCOMPARE(credentials().calls(), QStringList({u"read saved_password"_s}));
        QCOMPARE(state->email(), email.isNull() ? u""_s : email);
        QCOMPARE(state->password(), u""_s);
        QCOMPARE(state->emailMessage(), u""_s);
        QCOMPARE(state->passwordMessage(), u""_s);
        QCOMPARE(overlay().content(), LoadingOverlayState::Content::None);
        QCOMPARE(root.loginPage(), state);
    }

    void screenGoneBeforeCredentialsArrive()
    {
        remember(u"ana@ejemplo.com"_s, u"clave"_s);
        credentials().setHeld(true);
        AppRoot &root = makeRoot();
        QPointer<LoginPageState> first = root.loginPage();
        QCOMPARE(credentials().waitingCount(), 1);

        root.showHomePage();
        credentials().release();
        // The rest of the load runs on at once when the read comes back.
        QTRY_COMPARE(credentials().waitingCount(), 0);

        QVERIFY(!first || first->email().isEmpty());
        QCOMPARE(overlay().content(), LoadingOverlayState::Content::None);
        QCOMPARE(signInRequests(), 0);
    }

    void replacedScreenCountsAsGoneAtOnce()
    {
        AppRoot &root = makeRoot();
        QPointer<LoginPageState> first = root.loginPage();
        QVERIFY(ScreenState::stillShown(first));
        root.showHomePage();
        // Deleted only once the event loop is back, yet already gone for every wait.
        QVERIFY(first);
        QVERIFY(!ScreenState::stillShown(first));
    }

    void screenGoneBeforeAnswer()
    {
        ScriptedResponse held = ScriptedResponse::json(signInAnswer(u"a@b.co"_s));
        held.holdUntilReleased = true;
        answerSignIn(held);
        AppRoot &root = makeRoot();
        QCoro::Task<> signIn = root.loginPage()->_makePostRequest(u"a@b.co"_s, u"clave"_s);
        QTRY_COMPARE(fixture().server->heldCount(), 1);

        root.showLoginPage();
        LoginPageState *next = root.loginPage();
        fixture().server->releaseHeld();
        QCoro::waitFor(std::move(signIn));

        QCOMPARE(root.loginPage(), next);
        QVERIFY(!root.appState()->hasUser());
        QVERIFY(!fixture().preferences.contains(RememberedKeys::savedEmail));
        QCOMPARE(overlay().content(), LoadingOverlayState::Content::Busy);
        QCOMPARE(fixture().logText(), u""_s);
    }

    void updateCheck_data()
    {
        QTest::addColumn<QString>("published");
        QTest::addColumn<bool>("announced");
        QTest::newRow("newer") << u"1.0.1"_s << true;
        QTest::newRow("same") << u"1.0.0"_s << false;
    }

    void updateCheck()
    {
        QFETCH(QString, published);
        QFETCH(bool, announced);
        fixture().server->setRoute(BackendPaths::manifest(),
                                   ScriptedResponse::json(manifestAnswer(published)));
        LoginPageState *state = makeRoot().loginPage();
        QSignalSpy spy(state, &LoginPageState::updateAvailable);

        QCoro::waitFor(state->_checkForUpdates());

        QCOMPARE(spy.size(), announced ? 1 : 0);
        if (announced) {
            QCOMPARE(spy.constFirst(),
                     QVariantList({published, u"https://example.com/setup.exe"_s, u"Mejoras"_s}));
        }
        QCOMPARE(overlay().content(), LoadingOverlayState::Content::None);
    }

    void updateCheckRunsOnceAfterFirstFrame()
    {
        fixture().server->setRoute(BackendPaths::manifest(),
                                   ScriptedResponse::json(manifestAnswer(u"2.0"_s)));
        LoginPageState *state = makeRoot().loginPage();
        QSignalSpy spy(state, &LoginPageState::updateAvailable);

        state->firstFrameDrawn();
        state->firstFrameDrawn();

        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(fixture().server->requests().size(), 1);
    }

    void updateIgnoredOnceScreenIsGone()
    {
        ScriptedResponse held = ScriptedResponse::json(manifestAnswer(u"2.0"_s));
        held.holdUntilReleased = true;
        fixture().server->setRoute(BackendPaths::manifest(), held);
        AppRoot &root = makeRoot();
        LoginPageState *state = root.loginPage();
        QSignalSpy spy(state, &LoginPageState::updateAvailable);
        QCoro::Task<> check = state->_checkForUpdates();
        QTRY_COMPARE(fixture().server->heldCount(), 1);

        root.showHomePage();
        fixture().server->releaseHeld();
        QCoro::waitFor(std::move(check));

        QCOMPARE(spy.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLoginPageState)
#include "tst_login_page_state.moc"
