#include "logging/log_level.h"
#include "net/backend_api.h"
#include "net/request_queue.h"
#include "services/loading_indicator.h"
#include "services/poller_service.h"
#include "state/loading_overlay_state.h"

#include "backend_endpoints.h"
#include "backend_fixture.h"
#include "log_capture.h"
#include "printings_answer.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

using namespace quelmora;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr qint64 displayId = 7;
constexpr auto ticking = 10ms;
// Long enough that a parked timer never fires while a test runs.
constexpr auto parked = std::chrono::hours(1);

// A printings answer whose rows carry these ids, every one waiting to be printed.
QByteArray rowsJson(const QList<qint64> &ids)
{
    QList<PrintingsAnswerRow> rows;
    for (const qint64 id : ids)
        rows.append({.id = id,
                     .status = u"to_print"_s,
                     .date = u"2024-05-01 10:00"_s,
                     .order = u"P-"_s + QString::number(id)});
    return printingsAnswer(rows);
}

QList<qint64> idsOf(const QList<PrintingRow> &rows)
{
    QList<qint64> ids;
    for (const PrintingRow &row : rows)
        ids.append(row.id);
    return ids;
}

// Counts what a poll asks of its indicator. Kept in storage that outlives it, so that a call
// made after its destruction fails the test (it reaches the base's pure functions, or records
// that it came late) instead of touching freed memory unseen.
class CountingIndicator : public LoadingIndicator
{
public:
    struct Calls
    {
        int shown = 0;
        int dismissed = 0;
        int afterDestruction = 0;
        bool destroyed = false;
    };

    CountingIndicator(Calls &calls, std::function<void()> onShown)
        : m_calls(calls)
        , m_onShown(std::move(onShown))
    {}
    ~CountingIndicator() override { m_calls.destroyed = true; }

    void showLoading() override
    {
        record(m_calls.shown);
        m_onShown();
    }
    void dismiss() override { record(m_calls.dismissed); }

private:
    void record(int &count)
    {
        ++count;
        m_calls.afterDestruction += m_calls.destroyed ? 1 : 0;
    }

    Calls &m_calls;
    std::function<void()> m_onShown;
};

} // namespace

Q_DECLARE_METATYPE(ScriptedResponse)

class TestPollerService : public QObject
{
    Q_OBJECT

private:
    // The log and the overlay outlive every test, so that a fetch a failed test left in flight
    // can still end safely.
    LogCapture m_log;
    LoadingOverlayState m_overlay;
    std::unique_ptr<BackendFixture> m_fixture;

    [[nodiscard]] std::unique_ptr<PollerService> makePoller(qint64 id = displayId)
    {
        return std::make_unique<PollerService>(id, *m_fixture->backend, m_overlay);
    }

    [[nodiscard]] int requestsFor(qint64 id) const
    {
        return m_fixture->requestCount(BackendPaths::printings(id));
    }

    // The messages of the error records logged so far.
    [[nodiscard]] QStringList errorMessages() const { return m_log.logged(LogLevel::Error); }

    [[nodiscard]] bool overlayHidden() const
    {
        return m_overlay.phase() == LoadingOverlayState::Phase::Hidden;
    }

    // Lets the poller tick exactly once more: its interval is made short (and the poller
    // started if it is not running yet), then parked again from inside that tick, when its
    // fetch shows the overlay. The overlay must be hidden when this is called.
    void tickOnce(PollerService &poller)
    {
        QVERIFY(overlayHidden());
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(&m_overlay, &LoadingOverlayState::contentChanged, &poller,
                              [this, &poller, connection] {
                                  if (m_overlay.content() != LoadingOverlayState::Content::Busy)
                                      return;
                                  poller.setPollInterval(parked);
                                  disconnect(*connection);
                              });
        poller.setPollInterval(ticking);
        if (!poller.isRunning())
            poller.start();
    }

private Q_SLOTS:
    void initTestCase() { m_overlay.setFadeDuration(0); }

    void init()
    {
        m_log.clear();
        m_fixture = std::make_unique<BackendFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        QVERIFY(overlayHidden());
    }

    void cleanup()
    {
        m_fixture.reset();
        m_overlay.dismiss();
    }

    void createdEmptyAndIdle()
    {
        const auto poller = makePoller(42);
        QCOMPARE(poller->displayId(), qint64(42));
        QVERIFY(poller->rows().isEmpty());
        QVERIFY(!poller->isRunning());
        QVERIFY(poller->pollInterval() == 10s);
    }

    // A second poller, started later with the same period, does a whole fetch; a request the
    // first one made at its start, or a tick its stopped timer still delivered, would have come
    // before that fetch ended.
    void noRequestBeforeTheFirstTick_data()
    {
        QTest::addColumn<bool>("stopAtOnce");
        QTest::newRow("started") << false;
        QTest::newRow("started and stopped") << true;
    }

    void noRequestBeforeTheFirstTick()
    {
        QFETCH(bool, stopAtOnce);
        m_fixture->server->setRoute(BackendPaths::printings(displayId),
                                    ScriptedResponse::json(rowsJson({1})));
        m_fixture->server->setRoute(BackendPaths::printings(8),
                                    ScriptedResponse::json(rowsJson({2})));
        const auto quiet = makePoller(displayId);
        QSignalSpy quietSpy(quiet.get(), &PollerService::rowsChanged);
        quiet->setPollInterval(stopAtOnce ? ticking : parked);
        quiet->start();
        // A fetch shows the overlay as its first step, so one made by start() would show now.
        QCOMPARE(m_overlay.content(), LoadingOverlayState::Content::None);
        if (stopAtOnce) {
            quiet->stop();
            QVERIFY(!quiet->isRunning());
        } else {
            QVERIFY(quiet->isRunning());
        }

        const auto reference = makePoller(8);
        QSignalSpy referenceSpy(reference.get(), &PollerService::rowsChanged);
        tickOnce(*reference);
        QTRY_COMPARE(referenceSpy.count(), 1);
        QTRY_VERIFY(overlayHidden());

        QCOMPARE(idsOf(reference->rows()), QList<qint64>{2});
        QCOMPARE(requestsFor(8), 1);
        QCOMPARE(requestsFor(displayId), 0);
        QCOMPARE(quietSpy.count(), 0);
        QVERIFY(quiet->rows().isEmpty());
    }

    void requestAsksForTheDisplay()
    {
        m_fixture->server->setRoute(BackendPaths::printings(displayId),
                                    ScriptedResponse::json(rowsJson({5})));
        const auto poller = makePoller();
        QSignalSpy spy(poller.get(), &PollerService::rowsChanged);
        tickOnce(*poller);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(m_fixture->server->requests().size(), 1);
        const RecordedRequest &request = m_fixture->server->requests().constFirst();
        QCOMPARE(request.method, "GET"_ba);
        QCOMPARE(request.target, BackendPaths::printings(displayId));
    }

    // Each tick's outcome, after a first tick that filled the rows.
    void tickOutcome_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<QList<qint64>>("ids");
        // The start of the one error message expected; empty: nothing is logged.
        QTest::addColumn<QString>("logged");

        QTest::newRow("rows in the backend's order")
            << ScriptedResponse::json(rowsJson({30, 10, 20})) << QList<qint64>{30, 10, 20}
            << QString();
        QTest::newRow("the same printing twice")
            << ScriptedResponse::json(rowsJson({4, 4})) << QList<qint64>{4, 4} << QString();
        QTest::newRow("empty data")
            << ScriptedResponse::json(R"({"data":[]})") << QList<qint64>{} << QString();
        QTest::newRow("404") << ScriptedResponse::json(rowsJson({1}), 404) << QList<qint64>{}
                             << QString();
        QTest::newRow("500") << ScriptedResponse::withBody("fallo", "text/plain", 500)
                             << QList<qint64>{} << QString();
        QTest::newRow("not JSON") << ScriptedResponse::json("<html>Bad gateway</html>")
                                  << QList<qint64>{} << u"Connection error: "_s;
        QTest::newRow("data missing") << ScriptedResponse::json(R"({"rows":[]})") << QList<qint64>{}
                                      << u"Connection error: member \"data\" is missing"_s;
        QTest::newRow("one bad row fails the list")
            << ScriptedResponse::json(R"({"data":[["d","o","a","x","to_print",1],["d"]]})")
            << QList<qint64>{} << u"Connection error: data[1]: row has 1 elements"_s;
        QTest::newRow("invalid UTF-8") << ScriptedResponse::json("{\"data\":[\"\xff\"]}")
                                       << QList<qint64>{} << u"Connection error: "_s;
    }

    void tickOutcome()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(QList<qint64>, ids);
        QFETCH(QString, logged);
        QList<ScriptedResponse> answers{ScriptedResponse::json(rowsJson({98, 99})), response};
        m_fixture->server->setRoute(
            BackendPaths::printings(displayId),
            [&answers](const RecordedRequest &) { return answers.takeFirst(); });
        const auto poller = makePoller();
        QSignalSpy spy(poller.get(), &PollerService::rowsChanged);
        tickOnce(*poller);
        QTRY_COMPARE(spy.count(), 1);
        QTRY_VERIFY(overlayHidden());
        QCOMPARE(idsOf(poller->rows()), (QList<qint64>{98, 99}));

        tickOnce(*poller);
        QTRY_COMPARE(spy.count(), 2);

        QCOMPARE(idsOf(poller->rows()), ids);
        QVERIFY(overlayHidden());
        QCOMPARE(m_overlay.content(), LoadingOverlayState::Content::None);
        QCOMPARE(requestsFor(displayId), 2);
        const QStringList errors = errorMessages();
        if (logged.isEmpty()) {
            QCOMPARE(m_log.lines(), QStringList());
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.constFirst().startsWith(logged), qPrintable(errors.constFirst()));
            QVERIFY2(errors.constFirst().size() > u"Connection error: "_s.size(),
                     "the failure is not described");
        }
    }

    // A backend that streams an endless answer costs one poll and one log line: the answer is
    // cut off at its limit, and the next poll reads rows as usual.
    void endlessAnswerIsCutOffAndPollingGoesOn()
    {
        ScriptedResponse endless =
            ScriptedResponse::withBody(QByteArray(64 * 1024, ' '), "application/json");
        endless.endlessBody = true;
        QList<ScriptedResponse> answers{endless, ScriptedResponse::json(rowsJson({3}))};
        m_fixture->server->setRoute(
            BackendPaths::printings(displayId),
            [&answers](const RecordedRequest &) { return answers.takeFirst(); });
        const auto poller = makePoller();
        QSignalSpy spy(poller.get(), &PollerService::rowsChanged);

        tickOnce(*poller);
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(poller->rows().isEmpty());
        QTRY_VERIFY(overlayHidden());
        QCOMPARE(errorMessages(),
                 QStringList{u"Connection error: answer body is larger than the limit of 8 MiB"_s});
        QCOMPARE_LT(m_fixture->server->streamedBytes(),
                    BackendApi::jsonAnswerLimit + 16 * 1024 * 1024);

        tickOnce(*poller);
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(idsOf(poller->rows()), QList<qint64>{3});
        QCOMPARE(errorMessages().size(), 1);
    }

    void rowsOfTheFirstTickAreComplete()
    {
        m_fixture->server->setRoute(
            BackendPaths::printings(displayId),
            ScriptedResponse::json(R"({"data":[["2024-05-01 10:00","P-1","12,50",)"
                                   R"("x","to_print",1234,"extra"]],"total":1})"));
        const auto poller = makePoller();
        QSignalSpy spy(poller.get(), &PollerService::rowsChanged);
        tickOnce(*poller);
        QTRY_COMPARE(spy.count(), 1);
        const PrintingRow expected{1234, u"2024-05-01 10:00"_s, u"P-1"_s, u"12,50"_s,
                                   u"to_print"_s};
        QCOMPARE(poller->rows(), QList<PrintingRow>{expected});
    }

    void connectionFailureIsLogged_data()
    {
        QTest::addColumn<bool>("timeOut");
        QTest::newRow("connection refused") << false;
        QTest::newRow("time-out") << true;
    }

    void connectionFailureIsLogged()
    {
        QFETCH(bool, timeOut);
        if (timeOut) {
            ScriptedResponse silent;
            silent.neverAnswer = true;
            m_fixture->server->setRoute(BackendPaths::printings(displayId), silent);
            m_fixture->httpClient->setTimeLimit(200ms);
        } else {
            m_fixture->server.reset();
        }
        const auto poller = makePoller();
        QSignalSpy spy(poller.get(), &PollerService::rowsChanged);
        tickOnce(*poller);
        QTRY_COMPARE(spy.count(), 1);

        QVERIFY(poller->rows().isEmpty());
        QVERIFY(overlayHidden());
        const QStringList errors = errorMessages();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.constFirst().startsWith(u"Connection error: "_s),
                 qPrintable(errors.constFirst()));
    }

    // Every tick runs whatever the one before it ended with; the timer is not touched again.
    void failedTicksDoNotStopTheTimer()
    {
        QList<ScriptedResponse> answers{
            ScriptedResponse::json("no es JSON"),
            ScriptedResponse::json("{}", 500),
            ScriptedResponse::json(rowsJson({3})),
        };
        m_fixture->server->setRoute(
            BackendPaths::printings(displayId),
            [&answers](const RecordedRequest &) { return answers.takeFirst(); });
        const auto poller = makePoller();
        QSignalSpy spy(poller.get(), &PollerService::rowsChanged);
        for (int tick = 1; tick <= 3; ++tick) {
            tickOnce(*poller);
            QTRY_COMPARE(spy.count(), tick);
            QTRY_VERIFY(overlayHidden());
            QVERIFY(poller->isRunning());
        }
        QCOMPARE(idsOf(poller->rows()), QList<qint64>{3});
        QCOMPARE(errorMessages().size(), 1);
    }

    // Two fetches in flight at once: the older one, answered last, has the last word.
    void olderAnswerArrivingLastWins()
    {
        QList<ScriptedResponse> answers{ScriptedResponse::json(rowsJson({1, 2})),
                                        ScriptedResponse::json(rowsJson({2, 3}))};
        answers[0].holdUntilReleased = true;
        m_fixture->server->setRoute(
            BackendPaths::printings(displayId),
            [&answers](const RecordedRequest &) { return answers.takeFirst(); });
        const auto poller = makePoller();
        QSignalSpy spy(poller.get(), &PollerService::rowsChanged);
        QList<QList<qint64>> seen;
        connect(poller.get(), &PollerService::rowsChanged, this,
                [&seen, &poller] { seen.append(idsOf(poller->rows())); });

        tickOnce(*poller);
        QTRY_COMPARE(m_fixture->server->heldCount(), 1);
        // Another display's fetch may end meanwhile and hide the shared overlay.
        m_overlay.dismiss();
        tickOnce(*poller);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(idsOf(poller->rows()), (QList<qint64>{2, 3}));

        m_fixture->server->releaseHeld();
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(seen, (QList<QList<qint64>>{{2, 3}, {1, 2}}));
        QCOMPARE(idsOf(poller->rows()), (QList<qint64>{1, 2}));
        QVERIFY(overlayHidden());
    }

    // An answer with the bytes of the one before is not read again: the rows stay the very
    // list the poller had (a reading would have built a new one), and the poll still counts as
    // answered. Other bytes are read, even when they come to the same rows.
    void unchangedAnswerIsNotReadAgain_data()
    {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("read");
        QTest::newRow("same bytes") << rowsJson({4, 5}) << false;
        QTest::newRow("same rows, other bytes") << rowsJson({4, 5}) + ' ' << true;
    }

    void unchangedAnswerIsNotReadAgain()
    {
        QFETCH(QByteArray, second);
        QFETCH(bool, read);
        QList<ScriptedResponse> answers{ScriptedResponse::json(rowsJson({4, 5})),
                                        ScriptedResponse::json(second)};
        m_fixture->server->setRoute(
            BackendPaths::printings(displayId),
            [&answers](const RecordedRequest &) { return answers.takeFirst(); });
        const auto poller = makePoller();
        QSignalSpy changed(poller.get(), &PollerService::rowsChanged);
        QSignalSpy answered(poller.get(), &PollerService::pollAnswered);
        QSignalSpy failed(poller.get(), &PollerService::pollFailed);
        tickOnce(*poller);
        QTRY_COMPARE(answered.count(), 1);
        QTRY_VERIFY(overlayHidden());
        const QList<PrintingRow> first = poller->rows();
        QCOMPARE(idsOf(first), (QList<qint64>{4, 5}));

        const QDateTime before = QDateTime::currentDateTime();
        tickOnce(*poller);
        QTRY_COMPARE(answered.count(), 2);

        QCOMPARE(poller->rows(), first);
        QCOMPARE(poller->rows().isSharedWith(first), !read);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(failed.count(), 0);
        const QDateTime at = answered.at(1).at(0).toDateTime();
        QCOMPARE_GE(at, before);
        QCOMPARE(at.timeSpec(), Qt::LocalTime);
        QTRY_VERIFY(overlayHidden());
        QCOMPARE(m_log.lines(), QStringList());
    }

    // Every poll ends in exactly one of the two signals, an unchanged answer with the same
    // one as the answer before it: an unreadable answer sent twice is logged twice.
    void everyPollIsAnsweredOrFailed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<int>("errors");
        QTest::newRow("a list") << rowsJson({1}) << 200 << true << 0;
        QTest::newRow("an empty list") << R"({"data":[]})"_ba << 200 << true << 0;
        QTest::newRow("status 500") << rowsJson({1}) << 500 << false << 0;
        QTest::newRow("not JSON") << "<html>Bad gateway</html>"_ba << 200 << false << 2;
        QTest::newRow("a bad row") << R"({"data":[["d"]]})"_ba << 200 << false << 2;
    }

    void everyPollIsAnsweredOrFailed()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, listed);
        QFETCH(int, errors);
        m_fixture->server->setRoute(BackendPaths::printings(displayId),
                                    ScriptedResponse::json(body, status));
        const auto poller = makePoller();
        QSignalSpy answered(poller.get(), &PollerService::pollAnswered);
        QSignalSpy failed(poller.get(), &PollerService::pollFailed);
        for (int tick = 1; tick <= 2; ++tick) {
            tickOnce(*poller);
            QTRY_COMPARE(answered.count() + failed.count(), tick);
            QTRY_VERIFY(overlayHidden());
        }

        QCOMPARE(answered.count(), listed ? 2 : 0);
        QCOMPARE(failed.count(), listed ? 0 : 2);
        QCOMPARE(errorMessages().size(), errors);
        if (!listed)
            QVERIFY(poller->rows().isEmpty());
    }

    void unreachableBackendFailsThePoll()
    {
        m_fixture->server.reset();
        const auto poller = makePoller();
        QSignalSpy answered(poller.get(), &PollerService::pollAnswered);
        QSignalSpy failed(poller.get(), &PollerService::pollFailed);
        tickOnce(*poller);
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(answered.count(), 0);
        QCOMPARE(errorMessages().size(), 1);
    }

    // After an answer that gave no list, the same bytes as the list before it are read again:
    // the rows were emptied meanwhile.
    void listAfterAFailureIsReadAgain()
    {
        QList<ScriptedResponse> answers{ScriptedResponse::json(rowsJson({8})),
                                        ScriptedResponse::json(rowsJson({8}), 500),
                                        ScriptedResponse::json(rowsJson({8}))};
        m_fixture->server->setRoute(
            BackendPaths::printings(displayId),
            [&answers](const RecordedRequest &) { return answers.takeFirst(); });
        const auto poller = makePoller();
        QSignalSpy changed(poller.get(), &PollerService::rowsChanged);
        QList<QList<qint64>> seen;
        connect(poller.get(), &PollerService::rowsChanged, this,
                [&seen, &poller] { seen.append(idsOf(poller->rows())); });
        for (int tick = 1; tick <= 3; ++tick) {
            tickOnce(*poller);
            QTRY_COMPARE(changed.count(), tick);
            QTRY_VERIFY(overlayHidden());
        }
        QCOMPARE(seen, (QList<QList<qint64>>{{8}, {}, {8}}));
    }

    // A stopped poller still takes the answer of a fetch it had started.
    void stopKeepsTheFetchInFlight()
    {
        ScriptedResponse held = ScriptedResponse::json(rowsJson({6}));
        held.holdUntilReleased = true;
        m_fixture->server->setRoute(BackendPaths::printings(displayId), held);
        const auto poller = makePoller();
        QSignalSpy spy(poller.get(), &PollerService::rowsChanged);
        tickOnce(*poller);
        QTRY_COMPARE(m_fixture->server->heldCount(), 1);
        poller->stop();
        QVERIFY(!poller->isRunning());

        m_fixture->server->releaseHeld();
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(idsOf(poller->rows()), QList<qint64>{6});
        QVERIFY(overlayHidden());
    }

    void disposedPollerCallsNoListener()
    {
        ScriptedResponse held = ScriptedResponse::json(rowsJson({6}));
        held.holdUntilReleased = true;
        m_fixture->server->setRoute(BackendPaths::printings(displayId), held);
        const auto poller = makePoller();
        int calls = 0;
        connect(poller.get(), &PollerService::rowsChanged, this, [&calls] { ++calls; });
        tickOnce(*poller);
        QTRY_COMPARE(m_fixture->server->heldCount(), 1);

        poller->dispose();
        QVERIFY(poller->isReleased());
        QVERIFY(!poller->isRunning());
        poller->start(); // a released poller stays stopped
        QVERIFY(!poller->isRunning());
        // Not even a listener that comes after the release.
        int lateCalls = 0;
        connect(poller.get(), &PollerService::rowsChanged, this, [&lateCalls] { ++lateCalls; });
        m_fixture->server->releaseHeld();
        QTRY_VERIFY(overlayHidden());

        QCOMPARE(calls, 0);
        QCOMPARE(lateCalls, 0);
        QVERIFY(poller->rows().isEmpty());
    }

    void deletedPollerStillEndsItsFetch()
    {
        ScriptedResponse held = ScriptedResponse::json("{no es JSON");
        held.holdUntilReleased = true;
        m_fixture->server->setRoute(BackendPaths::printings(displayId), held);
        auto poller = makePoller();
        QPointer<PollerService> guard(poller.get());
        tickOnce(*poller);
        QTRY_COMPARE(m_fixture->server->heldCount(), 1);
        QCOMPARE(m_overlay.content(), LoadingOverlayState::Content::Busy);

        poller->dispose();
        poller.reset();
        QVERIFY(guard.isNull());
        m_fixture->server->releaseHeld();
        QTRY_VERIFY(overlayHidden());

        const QStringList errors = errorMessages();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.constFirst().startsWith(u"Connection error: "_s),
                 qPrintable(errors.constFirst()));
    }

    // With every connection to the backend busy, a tick whose poll still waits is replaced by the
    // next tick: one request goes out, and only the newest tick has an outcome.
    void aWaitingTickIsReplacedByTheNext()
    {
        ScriptedResponse held = ScriptedResponse::withBody("busy", "text/plain");
        held.holdUntilReleased = true;
        m_fixture->server->setRoute("/busy", held);
        std::vector<QCoro::Task<Result<HttpAnswer>>> busy;
        for (int i = 0; i < RequestQueue::maximumInFlightPerHost; ++i)
            busy.push_back(m_fixture->httpClient->get(m_fixture->server->url(u"/busy"_s), 1024));
        QTRY_COMPARE(m_fixture->server->heldCount(), RequestQueue::maximumInFlightPerHost);

        m_fixture->server->setRoute(BackendPaths::printings(displayId),
                                    ScriptedResponse::json(rowsJson({6})));
        CountingIndicator::Calls calls;
        CountingIndicator indicator(calls, [] {});
        const auto poller =
            std::make_unique<PollerService>(displayId, *m_fixture->backend, indicator);
        QSignalSpy changed(poller.get(), &PollerService::rowsChanged);
        QSignalSpy answered(poller.get(), &PollerService::pollAnswered);
        QSignalSpy failed(poller.get(), &PollerService::pollFailed);
        poller->setPollInterval(ticking);
        poller->start();
        QTRY_VERIFY(calls.shown >= 3);
        poller->stop();
        QCOMPARE(m_fixture->httpClient->queue().waitingCount(), 1);
        QCOMPARE(calls.dismissed, 0);

        m_fixture->server->releaseHeld();
        QTRY_COMPARE(answered.count(), 1);
        QTRY_COMPARE(calls.dismissed, calls.shown);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(idsOf(poller->rows()), QList<qint64>{6});
        QCOMPARE(requestsFor(displayId), 1);
        QCOMPARE(errorMessages(), QStringList());
        QTRY_VERIFY(std::all_of(busy.cbegin(), busy.cend(),
                                [](const auto &task) { return task.isReady(); }));
    }

    // The program's state may be taken down while a changed answer is still read on the worker
    // thread: the poll then ends without touching the indicator it was given, or its poller.
    void answerReadAfterTheProgramStateIsGoneTouchesNothing_data()
    {
        QTest::addColumn<bool>("byTimer");
        QTest::newRow("timer tick") << true;
        QTest::newRow("fetchData") << false;
    }

    void answerReadAfterTheProgramStateIsGoneTouchesNothing()
    {
        QFETCH(bool, byTimer);
        m_fixture->server->setRoute(BackendPaths::printings(displayId),
                                    ScriptedResponse::json(rowsJson({3})));
        QThreadPool &readers = PollerService::answerReaders();
        QSemaphore gate;
        readers.start([&gate] { gate.acquire(); });
        auto opening = qScopeGuard([&gate] { gate.release(); });

        CountingIndicator::Calls calls;
        std::unique_ptr<PollerService> poller;
        // The timer ticks once: its first poll stops it.
        const auto stopPolling = [&poller] { poller->stop(); };
        alignas(CountingIndicator) std::byte storage[sizeof(CountingIndicator)];
        auto *indicator = new (storage) CountingIndicator(calls, stopPolling);
        poller = std::make_unique<PollerService>(displayId, *m_fixture->backend, *indicator);
        std::optional<QCoro::Task<QList<PrintingRow>>> fetch;
        if (byTimer) {
            poller->setPollInterval(ticking);
            poller->start();
        } else {
            fetch = poller->fetchData();
        }
        QTRY_COMPARE(requestsFor(displayId), 1);
        // The exchange has settled and its answer waits for the busy reader.
        const QString host = HttpClient::hostOf(m_fixture->server->url(u"/"_s));
        QTRY_COMPARE(m_fixture->httpClient->queue().inFlightCount(host), 0);
        QCOMPARE(calls.shown, 1);
        QCOMPARE(calls.dismissed, 0);

        poller->dispose();
        poller.reset();
        indicator->~CountingIndicator();
        bool readerDone = false;
        auto readerPassed = [&]() -> QCoro::Task<> {
            co_await QtConcurrent::run(&readers, [] {});
            readerDone = true;
        };
        auto passing = readerPassed();
        opening.dismiss();
        gate.release();
        // The reader takes its work in order, and its results come back in order.
        QTRY_VERIFY(readerDone);
        QCOMPARE(calls.afterDestruction, 0);
        QCOMPARE(calls.dismissed, 0);
        QCOMPARE(requestsFor(displayId), 1);
    }

    // Through fetchData alone, the overlay is shown while the request is out.
    void fetchDataShowsTheOverlayWhileWaiting()
    {
        ScriptedResponse held = ScriptedResponse::json(rowsJson({8}));
        held.holdUntilReleased = true;
        m_fixture->server->setRoute(BackendPaths::printings(displayId), held);
        const auto poller = makePoller();
        QList<PrintingRow> rows;
        bool done = false;
        auto fetch = [&]() -> QCoro::Task<> {
            rows = co_await poller->fetchData();
            done = true;
        };
        auto task = fetch();
        QCOMPARE(m_overlay.content(), LoadingOverlayState::Content::Busy);
        QCOMPARE(m_overlay.text(), u"Cargando..."_s);
        QTRY_COMPARE(m_fixture->server->heldCount(), 1);
        QVERIFY(!done);
        m_fixture->server->releaseHeld();
        QTRY_VERIFY(done);
        QCOMPARE(idsOf(rows), QList<qint64>{8});
        QVERIFY(overlayHidden());
        // fetchData yields; it does not publish.
        QVERIFY(poller->rows().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPollerService)
#include "tst_poller_service.moc"
