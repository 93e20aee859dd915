#include "root_view.h"
#include "state/app_root.h"

#include "backend_answers.h"
#include "backend_endpoints.h"
#include "program_fixture.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

using namespace quelmora;

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

using namespace Qt::StringLiterals;

// The login screen's view inside the real root window, over a real root state.
class TestLoginPageView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_fixture;
    AppRoot *m_root = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    [[nodiscard]] QQuickItem *item(const QString &name) const
    {
        return m_window->findChild<QQuickItem *>(name);
    }

    [[nodiscard]] QQuickItem *message(const QString &field) const
    {
        return item(field)->findChild<QQuickItem *>(u"message"_s);
    }

    [[nodiscard]] QQuickItem *textInput(const QString &field) const
    {
        return item(field)->property("field").value<QQuickItem *>();
    }

    void type(const QString &field, const QString &text)
    {
        textInput(field)->forceActiveFocus();
        for (const char key : text.toLatin1())
            QTest::keyClick(m_window, key);
    }

    void click(QQuickItem *target)
    {
        const QPointF centre = target->mapToScene(QPointF(target->width(), target->height()) / 2);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }

    void showRoot()
    {
        m_root = &m_fixture->makeRoot();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = loadRootView(*m_engine, *m_root);
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(u"Material"_s);
        QCoreApplication::setApplicationVersion(u"1.0.0"_s);
    }

    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
    }

    void cleanup()
    {
        m_engine.reset();
        m_root = nullptr;
        m_fixture.reset();
    }

    void messagesOnlyAfterSubmissionAndOnlyTheButtonSubmits()
    {
        m_fixture->server->setRoute(BackendPaths::signIn(), ScriptedResponse::json("{}", 401));
        showRoot();
        QVERIFY(item(u"loginPage"_s));
        QCOMPARE(textInput(u"passwordField"_s)->property("echoMode").toInt(), 2); // Password
        QCOMPARE(item(u"emailField"_s)->width(), 400.0);

        type(u"emailField"_s, u"ana@ejemplo"_s);
        QTest::keyClick(m_window, Qt::Key_Return);
        type(u"passwordField"_s, u"clave"_s);
        QTest::keyClick(m_window, Qt::Key_Enter);
        QCOMPARE(m_root->loginPage()->email(), u"ana@ejemplo"_s);
        QCOMPARE(m_root->loginPage()->password(), u"clave"_s);
        QVERIFY(!message(u"emailField"_s)->isVisible());
        QCOMPARE(m_root->loadingOverlay()->content(), LoadingOverlayState::Content::None);

        click(item(u"signInButton"_s));
        QVERIFY(message(u"emailField"_s)->isVisible());
        QCOMPARE(message(u"emailField"_s)->property("text").toString(),
                 u"Ingresa un correo electrónico válido"_s);
        QVERIFY(!message(u"passwordField"_s)->isVisible());

        // Typing a fix leaves the message until the next press.
        type(u"emailField"_s, u".com"_s);
        QVERIFY(message(u"emailField"_s)->isVisible());
        click(item(u"signInButton"_s));
        QVERIFY(!message(u"emailField"_s)->isVisible());
        QTRY_COMPARE(m_root->loadingOverlay()->text(), u"Revise su cuenta y contraseña"_s);
        QCOMPARE(m_fixture->requestCount(BackendPaths::signIn()), 1);
    }

    void signInShowsHomeAndLogoutReturns()
    {
        m_fixture->server->setRoute(BackendPaths::signIn(),
                                    ScriptedResponse::json(signInAnswer(u"ana@servidor.com"_s)));
        showRoot();
        type(u"emailField"_s, u"ana@ejemplo.com"_s);
        type(u"passwordField"_s, u"clave"_s);
        click(item(u"signInButton"_s));

        QTRY_VERIFY(item(u"homePage"_s));
        QTRY_VERIFY(!item(u"loginPage"_s));
        QCOMPARE(item(u"railUserEmail"_s)->property("text").toString(), u"ana@servidor.com"_s);

        // The toast's box sits over the middle of the window, where the button is.
        m_root->loadingOverlay()->dismiss();
        QTRY_COMPARE(m_root->loadingOverlay()->content(), LoadingOverlayState::Content::None);
        click(item(u"moreOptionsButton"_s));
        QTRY_VERIFY(item(u"menuLogout"_s) && item(u"menuLogout"_s)->isVisible());
        click(item(u"menuLogout"_s));
        QTRY_VERIFY(item(u"loginPage"_s));
        QTRY_VERIFY(!item(u"homePage"_s));
        QCOMPARE(textInput(u"emailField"_s)->property("text").toString(), u""_s);
    }

    void announcesAnUpdateAfterTheFirstFrame()
    {
        m_fixture->server->setRoute(BackendPaths::manifest(),
                                    ScriptedResponse::json(manifestAnswer(u"1.1"_s)));
        showRoot();
        QTRY_VERIFY(m_window->findChild<QObject *>(u"updateDialog"_s));
        QCOMPARE(m_fixture->requestCount(BackendPaths::manifest()), 1);
    }
};

QTEST_MAIN(TestLoginPageView)
#include "tst_login_page_view.moc"
