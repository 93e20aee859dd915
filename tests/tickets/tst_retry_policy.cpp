#include "tickets/retry_policy.h"

#include <QTest>

#include <optional>

using namespace quelmora;
using namespace std::chrono_literals;

using Delay = std::optional<std::chrono::milliseconds>;
Q_DECLARE_METATYPE(Delay)

// When a ticket that failed after its download is tried again, worked out from the retries so
// far, the time it was first taken on and the time now: no timer runs.
class TestRetryPolicy : public QObject
{
    Q_OBJECT

private:
    // The program's schedule.
    const RetryPolicy m_policy{{10s, 30s, 1min, 2min, 5min, 10min}, 24h};
    const QDateTime m_taken = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);

private Q_SLOTS:
    void schedule_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<Delay>("delay");
        const qint64 day = 24 * 3600 * 1000;
        QTest::newRow("first failure") << 0 << qint64(0) << Delay(10s);
        QTest::newRow("second") << 1 << qint64(15000) << Delay(30s);
        QTest::newRow("third") << 2 << qint64(60000) << Delay(1min);
        QTest::newRow("fifth") << 4 << qint64(300000) << Delay(5min);
        QTest::newRow("the last pause") << 5 << qint64(900000) << Delay(10min);
        QTest::newRow("the last pause repeats") << 40 << qint64(day / 2) << Delay(10min);
        QTest::newRow("a moment before the day is out") << 140 << day - 1 << Delay(10min);
        QTest::newRow("given up when the day is out") << 140 << day << Delay();
        QTest::newRow("given up past it, whatever the retries") << 0 << day + 1 << Delay();
        // A restart takes up the count of the run before: the pauses go on growing.
        QTest::newRow("after a restart") << 3 << qint64(3600000) << Delay(2min);
    }

    void schedule()
    {
        QFETCH(int, retries);
        QFETCH(qint64, ageMs);
        QFETCH(Delay, delay);
        const QDateTime now = m_taken.addMSecs(ageMs);
        QCOMPARE(m_policy.nextDelay(retries, m_taken, now), delay);
        QCOMPARE(m_policy.isOverdue(m_taken, now), !delay.has_value());
    }

    // Tests shorten the schedule to one pause.
    void onePause()
    {
        const RetryPolicy policy({80ms}, 1500ms);
        QCOMPARE(policy.nextDelay(0, m_taken, m_taken), Delay(80ms));
        QCOMPARE(policy.nextDelay(7, m_taken, m_taken.addMSecs(1499)), Delay(80ms));
        QCOMPARE(policy.nextDelay(7, m_taken, m_taken.addMSecs(1500)), Delay());
    }
};

QTEST_GUILESS_MAIN(TestRetryPolicy)
#include "tst_retry_policy.moc"
