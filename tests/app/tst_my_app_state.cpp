#include "state/my_app_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelmora;

using namespace Qt::StringLiterals;

class TestMyAppState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userIsAbsentBeforeTheFirstSignIn()
    {
        MyAppState state;
        QVERIFY(!state.user().has_value());
        QVERIFY(!state.hasUser());
        QCOMPARE(state.userEmail(), QString());
    }

    void eachSignInReplacesTheUserAndNotifiesOnce()
    {
        MyAppState state;
        QSignalSpy changed(&state, &MyAppState::changed);

        state.setUser(User{u"ana@example.com"_s, {Shop{1, u"Centro"_s}}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(state.userEmail(), u"ana@example.com"_s);

        // A later sign-in as someone else replaces the user; listeners hear of it once.
        state.setUser(User{u"luis@example.com"_s, {}});
        QCOMPARE(changed.count(), 2);
        QVERIFY(state.hasUser());
        QCOMPARE(state.user()->email, u"luis@example.com"_s);
        QVERIFY(state.user()->shops.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMyAppState)
#include "tst_my_app_state.moc"
