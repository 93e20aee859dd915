#include "journal/record_transitions.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

Q_DECLARE_METATYPE(PrintRecord::State)
Q_DECLARE_METATYPE(RecordEvent)
Q_DECLARE_METATYPE(std::optional<PrintRecord::State>)

namespace {

using State = PrintRecord::State;
using Event = RecordEvent;

} // namespace

// A record's possible changes, and what the journal's queries, the health line and the history
// derive from them.
class TestRecordTransitions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whereAnEventLeads_data()
    {
        QTest::addColumn<State>("from");
        QTest::addColumn<Event>("event");
        QTest::addColumn<std::optional<State>>("to");
        const auto row = [](const char *name, State from, Event event, std::optional<State> to) {
            QTest::newRow(name) << from << event << to;
        };
        row("checked and kept", State::Downloading, Event::Downloaded, State::Pending);
        row("automatic download failed", State::Downloading, Event::DownloadFailed,
            State::DownloadFailed);
        row("manual download failed", State::Downloading, Event::GivenUp, State::Failed);
        row("listed again after a failed download", State::DownloadFailed, Event::ListedAgain,
            State::Downloading);
        row("first hand-over", State::Pending, Event::HandedOver, State::Submitting);
        row("hand-over after a pause", State::Retrying, Event::HandedOver, State::Submitting);
        row("hand-over again after a restart", State::Submitting, Event::HandedOver,
            State::Submitting);
        row("a job replaced after a restart", State::Sending, Event::HandedOver, State::Submitting);
        row("job id journaled", State::Submitting, Event::JobCreated, State::Sending);
        row("document sent", State::Sending, Event::DocumentSent, State::Queued);
        row("printed", State::Queued, Event::Printed, State::Printed);
        row("cancelled at the printer", State::Queued, Event::CancelledAtPrinter, State::Cancelled);
        row("job failed", State::Queued, Event::TryFailed, State::Retrying);
        row("creation failed", State::Submitting, Event::TryFailed, State::Retrying);
        row("no printer yet", State::Pending, Event::TryFailed, State::Retrying);
        row("given up while waiting", State::Retrying, Event::GivenUp, State::Failed);
        // What cannot happen: a fault of the program, refused.
        row("a printed ticket never prints again", State::Printed, Event::HandedOver, std::nullopt);
        row("a cancelled ticket is not tried again", State::Cancelled, Event::TryFailed,
            std::nullopt);
        row("no document before a job", State::Pending, Event::DocumentSent, std::nullopt);
        row("no job id before the hand-over", State::Pending, Event::JobCreated, std::nullopt);
        row("not printed before it was sent", State::Submitting, Event::Printed, std::nullopt);
        row("a given-up ticket stays given up", State::Failed, Event::ListedAgain, std::nullopt);
        row("a kept ticket is not downloaded again", State::Pending, Event::Downloaded,
            std::nullopt);
    }

    void whereAnEventLeads()
    {
        QFETCH(State, from);
        QFETCH(Event, event);
        QFETCH(std::optional<State>, to);
        QCOMPARE(nextState(from, event), to);
    }

    void whatEachStateCountsAs_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("endedUnprinted");
        QTest::newRow("downloading") << State::Downloading << false << false << false << false;
        QTest::newRow("download failed") << State::DownloadFailed << true << false << false << true;
        QTest::newRow("pending") << State::Pending << false << true << false << false;
        QTest::newRow("retrying") << State::Retrying << false << true << false << false;
        QTest::newRow("submitting") << State::Submitting << false << true << false << false;
        QTest::newRow("sending") << State::Sending << false << true << false << false;
        QTest::newRow("queued") << State::Queued << false << true << false << false;
        QTest::newRow("printed") << State::Printed << true << false << false << false;
        QTest::newRow("failed") << State::Failed << true << false << true << true;
        QTest::newRow("cancelled") << State::Cancelled << true << false << false << true;
    }

    void whatEachStateCountsAs()
    {
        QFETCH(State, state);
        QFETCH(bool, settled);
        QFETCH(bool, waiting);
        QFETCH(bool, failed);
        QFETCH(bool, endedUnprinted);
        QCOMPARE(isSettled(state), settled);
        QCOMPARE(isWaiting(state), waiting);
        QCOMPARE(isFailed(state), failed);
        QCOMPARE(quelmora::endedUnprinted(state), endedUnprinted);
    }

    // The journal's queries use the stored names of the same sets.
    void theQueriesNameTheSameStates()
    {
        QCOMPARE(settledStateNames(),
                 QStringList({u"download_failed"_s, u"printed"_s, u"failed"_s, u"cancelled"_s}));
        QCOMPARE(waitingStateNames(), QStringList({u"pending"_s, u"retrying"_s, u"submitting"_s,
                                                   u"sending"_s, u"queued"_s}));
        QCOMPARE(failedStateNames(), QStringList({u"failed"_s}));
    }
};

QTEST_GUILESS_MAIN(TestRecordTransitions)
#include "tst_record_transitions.moc"
