#include "printing/job_watch.h"
#include "printing/memory_printing_service.h"
#include "task_wait.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;
using TestSupport::waitForTask;

Q_DECLARE_METATYPE(PrintJobState)
Q_DECLARE_METATYPE(JobVerdict)
Q_DECLARE_METATYPE(WatchedJob::End)

namespace {

JobWatchPace quickPace(std::optional<std::chrono::milliseconds> limit = std::nullopt)
{
    JobWatchPace pace;
    pace.fastInterval = 5ms;
    pace.slowInterval = 5ms;
    pace.limit = limit;
    return pace;
}

DirectPrintJob ticketJob()
{
    DirectPrintJob job;
    job.printerUrl = u"caja"_s;
    job.jobName = u"Ticket"_s;
    job.pageFormat = PageFormat::a4(0);
    job.producer = DirectPrintJob::fixedDocument("%PDF-1.4 ticket\n%%EOF\n");
    return job;
}

// A job made and sent on the service: its id.
int handedOver(MemoryPrintingService &printing)
{
    const auto created = waitForTask(printing.createJob(ticketJob()));
    if (!created.isOk() || !waitForTask(printing.sendDocument(created.value())).isOk())
        return 0;
    return created.value();
}

// A watch started without waiting, whose end the test can look at later.
struct PendingWatch
{
    std::optional<WatchedJob> watched;
    QStringList unanswered;
};

QCoro::Task<> runWatch(MemoryPrintingService &printing, int jobId, JobWatchPace pace,
                       std::function<bool()> stillWanted, std::shared_ptr<PendingWatch> pending)
{
    auto watching = watchJob(printing, jobId, pace, std::move(stillWanted),
                             [pending](const PrintFailure &failure) {
                                 pending->unanswered.append(failure.description());
                             });
    pending->watched = co_await std::move(watching);
}

} // namespace

// What a job's status means, and the watch that follows a job to that meaning, on the
// in-memory printing service.
class TestJobWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachStatusHasOneVerdict_data()
    {
        QTest::addColumn<PrintJobState>("state");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<JobVerdict>("verdict");
        using S = PrintJobState;
        using V = JobVerdict;
        QTest::newRow("queued") << S::Queued << QStringList() << V::Waiting;
        QTest::newRow("created, its document still coming")
            << S::Queued << QStringList{u"job-incoming"_s} << V::Waiting;
        QTest::newRow("held") << S::Queued << QStringList{u"job-hold-until-specified"_s}
                              << V::Waiting;
        // A reason left over from an earlier try does not end a job that is queued again.
        QTest::newRow("queued again after an error")
            << S::Queued << QStringList{u"job-completed-with-errors"_s} << V::Waiting;
        QTest::newRow("printing") << S::Processing << QStringList{u"job-printing"_s} << V::Waiting;
        QTest::newRow("stopped without a reason") << S::Stopped << QStringList() << V::Waiting;
        QTest::newRow("stopped with its queue")
            << S::Stopped << QStringList{u"printer-stopped"_s} << V::Waiting;
        QTest::newRow("stopped with part of its printer")
            << S::Stopped << QStringList{u"printer-stopped-partly"_s} << V::Waiting;
        QTest::newRow("stopped for paper")
            << S::Stopped << QStringList{u"resources-are-not-ready"_s} << V::Waiting;
        QTest::newRow("suspended by a person")
            << S::Stopped << QStringList{u"job-suspended-by-operator"_s} << V::Waiting;
        QTest::newRow("completed with warnings, still stopped")
            << S::Stopped << QStringList{u"job-completed-with-warnings"_s} << V::Waiting;
        QTest::newRow("stopped by its filters' errors")
            << S::Stopped << QStringList{u"job-completed-with-errors"_s} << V::Failed;
        QTest::newRow("a document that cannot be read")
            << S::Stopped << QStringList{u"document-format-error"_s} << V::Failed;
        QTest::newRow("a document that cannot be printed")
            << S::Stopped << QStringList{u"document-unprintable-error"_s} << V::Failed;
        QTest::newRow("a format the printer does not take")
            << S::Stopped << QStringList{u"unsupported-document-format"_s} << V::Failed;
        QTest::newRow("a damaged compression")
            << S::Stopped << QStringList{u"compression-error"_s} << V::Failed;
        QTest::newRow("a document behind a password")
            << S::Stopped << QStringList{u"document-password-error"_s} << V::Failed;
        QTest::newRow("a document that never arrived whole")
            << S::Stopped << QStringList{u"submission-interrupted"_s} << V::Failed;
        QTest::newRow("being aborted")
            << S::Stopped << QStringList{u"aborted-by-system"_s} << V::Failed;
        // Its own errors decide, whatever its queue does meanwhile.
        QTest::newRow("its own errors in a stopped queue")
            << S::Stopped << QStringList{u"printer-stopped"_s, u"job-completed-with-errors"_s}
            << V::Failed;
        QTest::newRow("printed") << S::Completed << QStringList() << V::Printed;
        QTest::newRow("printed, with errors told")
            << S::Completed << QStringList{u"job-completed-with-errors"_s} << V::Printed;
        QTest::newRow("cancelled")
            << S::Cancelled << QStringList{u"job-canceled-by-user"_s} << V::Cancelled;
        QTest::newRow("aborted") << S::Aborted << QStringList{u"aborted-by-system"_s} << V::Failed;
        QTest::newRow("aborted without a reason") << S::Aborted << QStringList() << V::Failed;
        QTest::newRow("no longer known") << S::Unknown << QStringList() << V::Vanished;
    }

    void eachStatusHasOneVerdict()
    {
        QFETCH(PrintJobState, state);
        QFETCH(QStringList, reasons);
        QFETCH(JobVerdict, verdict);
        QCOMPARE(verdictOn(JobStatus{state, reasons, u"words of the printing system"_s}), verdict);
        QCOMPARE(verdictOn(JobStatus{state, reasons, {}}), verdict);
    }

    // The watch ends as the verdict says, with the status it ended on; only a job stopped by
    // its own errors is cancelled on the way out, so that it cannot print later.
    void theWatchEndsAsTheVerdictSays_data()
    {
        QTest::addColumn<PrintJobState>("state");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<WatchedJob::End>("end");
        QTest::addColumn<bool>("cancelled");
        using S = PrintJobState;
        using E = WatchedJob::End;
        QTest::newRow("printed") << S::Completed << QStringList() << E::Printed << false;
        QTest::newRow("no longer known") << S::Unknown << QStringList() << E::Vanished << false;
        QTest::newRow("cancelled at the printer")
            << S::Cancelled << QStringList() << E::Cancelled << false;
        QTest::newRow("aborted") << S::Aborted << QStringList() << E::Failed << false;
        QTest::newRow("stopped by its own errors")
            << S::Stopped << QStringList{u"job-completed-with-errors"_s} << E::Failed << true;
        QTest::newRow("stopped with its queue, past the limit")
            << S::Stopped << QStringList{u"printer-stopped"_s} << E::StillWaiting << false;
        QTest::newRow("queued, past the limit")
            << S::Queued << QStringList() << E::StillWaiting << false;
    }

    void theWatchEndsAsTheVerdictSays()
    {
        QFETCH(PrintJobState, state);
        QFETCH(QStringList, reasons);
        QFETCH(WatchedJob::End, end);
        QFETCH(bool, cancelled);
        MemoryPrintingService printing;
        const int jobId = handedOver(printing);
        QVERIFY(jobId > 0);
        const JobStatus status{state, reasons, u"as the printer says"_s};
        printing.setJobStatus(jobId, status);

        const WatchedJob watched =
            waitForTask(watchJob(printing, jobId, quickPace(100ms), [] { return true; }));
        QCOMPARE(watched.end, end);
        QCOMPARE(watched.last, status);
        QCOMPARE(printing.cancelledJobs(), cancelled ? QList<int>{jobId} : QList<int>());
    }

    // A job waits as long as it waits, and ends as soon as its status says so.
    void aWaitingJobIsFollowedUntilItEnds()
    {
        MemoryPrintingService printing;
        const int jobId = handedOver(printing);
        printing.setJobStatus(jobId, {PrintJobState::Stopped, {u"printer-stopped"_s}, {}});
        auto pending = std::make_shared<PendingWatch>();
        runWatch(
            printing, jobId, quickPace(), [] { return true; }, pending);
        QTRY_VERIFY(printing.jobStatusCount() >= 3);
        QVERIFY(!pending->watched);

        printing.setJobStatus(jobId, {PrintJobState::Completed, {}, {}});
        QTRY_VERIFY(pending->watched.has_value());
        QCOMPARE(pending->watched->end, WatchedJob::End::Printed);
        QVERIFY(printing.cancelledJobs().isEmpty());
    }

    // A printing system that cannot answer is asked again, and each failure is heard of.
    void anUnansweredQueryIsAskedAgain()
    {
        MemoryPrintingService printing;
        const int jobId = handedOver(printing);
        printing.setJobStateFailure(u"the scheduler is busy"_s);
        auto pending = std::make_shared<PendingWatch>();
        runWatch(
            printing, jobId, quickPace(), [] { return true; }, pending);
        QTRY_VERIFY(pending->unanswered.size() >= 2);
        QVERIFY(!pending->watched);

        printing.setJobStateFailure(std::nullopt);
        QTRY_VERIFY(pending->watched.has_value());
        QCOMPARE(pending->watched->end, WatchedJob::End::Printed);
        for (const QString &heard : std::as_const(pending->unanswered))
            QCOMPARE(heard, u"the scheduler is busy"_s);
    }

    // A refused cancellation is heard of, and the job is watched and cancelled again: it ends as
    // failed only once it can no longer come out.
    void aRefusedCancellationIsTriedAgain()
    {
        MemoryPrintingService printing;
        const int jobId = handedOver(printing);
        printing.setJobStatus(jobId, {PrintJobState::Stopped, {u"document-format-error"_s}, {}});
        printing.setCancelFailure(u"not allowed"_s);
        auto pending = std::make_shared<PendingWatch>();
        runWatch(
            printing, jobId, quickPace(), [] { return true; }, pending);
        QTRY_VERIFY(pending->unanswered.size() >= 2);
        QVERIFY(!pending->watched.has_value());
        QVERIFY(printing.cancelledJobs().isEmpty());

        printing.setCancelFailure(std::nullopt);
        QTRY_VERIFY(pending->watched.has_value());
        QCOMPARE(pending->watched->end, WatchedJob::End::Failed);
        QCOMPARE(printing.cancelledJobs(), QList<int>{jobId});
        for (const QString &heard : std::as_const(pending->unanswered))
            QCOMPARE(heard, u"not allowed"_s);
    }

    // Once its owner no longer wants it, the watch ends at its next look without asking.
    void aWatchNoLongerWantedEndsAsAbandoned()
    {
        MemoryPrintingService printing;
        const int jobId = handedOver(printing);
        printing.setJobState(jobId, PrintJobState::Queued);
        bool wanted = true;
        auto pending = std::make_shared<PendingWatch>();
        runWatch(
            printing, jobId, quickPace(), [&wanted] { return wanted; }, pending);
        QTRY_VERIFY(printing.jobStatusCount() >= 1);

        // The service answers at once, so the watch is between two looks here.
        wanted = false;
        const int asked = printing.jobStatusCount();
        QTRY_VERIFY(pending->watched.has_value());
        QCOMPARE(pending->watched->end, WatchedJob::End::Abandoned);
        QCOMPARE(printing.jobStatusCount(), asked);
        QCOMPARE(pending->watched->last.state, PrintJobState::Queued);
    }

    // A direct print is the two steps and the watch: true for a job printed or vanished, false
    // for one cancelled, failed or still waiting; a job stopped by its errors is cancelled.
    void aDirectPrintYieldsWhatTheWatchSaw_data()
    {
        QTest::addColumn<PrintJobState>("state");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<bool>("cancelled");
        using S = PrintJobState;
        QTest::newRow("printed") << S::Completed << QStringList() << true << false;
        QTest::newRow("no longer known") << S::Unknown << QStringList() << true << false;
        QTest::newRow("cancelled") << S::Cancelled << QStringList() << false << false;
        QTest::newRow("aborted") << S::Aborted << QStringList() << false << false;
        QTest::newRow("stopped by its own errors")
            << S::Stopped << QStringList{u"job-completed-with-errors"_s} << false << true;
    }

    void aDirectPrintYieldsWhatTheWatchSaw()
    {
        QFETCH(PrintJobState, state);
        QFETCH(QStringList, reasons);
        QFETCH(bool, printed);
        QFETCH(bool, cancelled);
        MemoryPrintingService printing;
        // The first job made is 1.
        printing.setJobStatus(1, {state, reasons, {}});
        const auto result = waitForTask(printing.directPrint(ticketJob()));
        QVERIFY(result.isOk());
        QCOMPARE(result.value(), printed);
        QCOMPARE(printing.receivedJobs().size(), 1);
        QCOMPARE(printing.receivedJobs().constFirst().jobId, 1);
        QCOMPARE(printing.cancelledJobs(), cancelled ? QList<int>{1} : QList<int>());
    }

    // The in-memory service's two steps, as the tests of its callers use them: a job made is
    // waiting for its document and received only once it is sent; one cancelled before is
    // never received; ids follow the order the jobs are made.
    void theMemoryServiceKeepsTheTwoStepsApart()
    {
        MemoryPrintingService printing;
        const auto first = waitForTask(printing.createJob(ticketJob()));
        const auto second = waitForTask(printing.createJob(ticketJob()));
        QVERIFY(first.isOk() && second.isOk());
        QCOMPARE(first.value(), 1);
        QCOMPARE(second.value(), 2);
        QVERIFY(printing.receivedJobs().isEmpty());
        const auto waiting = waitForTask(printing.jobStatus(1));
        QVERIFY(waiting.isOk());
        QCOMPARE(waiting.value().state, PrintJobState::Queued);
        QCOMPARE(verdictOn(waiting.value()), JobVerdict::Waiting);

        QVERIFY(waitForTask(printing.cancelJob(1)).isOk());
        QVERIFY(!waitForTask(printing.sendDocument(1)).isOk());
        QVERIFY(waitForTask(printing.sendDocument(2)).isOk());
        // Sent once only.
        QVERIFY(!waitForTask(printing.sendDocument(2)).isOk());
        QCOMPARE(printing.receivedJobs().size(), 1);
        QCOMPARE(printing.receivedJobs().constFirst().jobId, 2);
        QVERIFY(printing.unsentJobs().isEmpty());
        QCOMPARE(waitForTask(printing.jobStatus(1)).value().state, PrintJobState::Cancelled);
        QCOMPARE(waitForTask(printing.jobStatus(2)).value().state, PrintJobState::Completed);
    }

    // A test can stop a print between the job made and its document sent, and make either step
    // fail.
    void theMemoryServiceHoldsAndFailsEachStep()
    {
        MemoryPrintingService printing;
        printing.setSendingsHeld(true);
        QSignalSpy created(&printing, &MemoryPrintingService::jobCreated);
        QSignalSpy sendingWaits(&printing, &MemoryPrintingService::sendingWaiting);
        auto printingTask = printing.directPrint(ticketJob());
        QTRY_COMPARE(sendingWaits.size(), 1);
        QCOMPARE(created.size(), 1);
        QCOMPARE(printing.unsentJobs(), QList<int>{1});
        QVERIFY(printing.receivedJobs().isEmpty());
        printing.releaseSendings();
        const auto printed = waitForTask(std::move(printingTask));
        QVERIFY(printed.isOk() && printed.value());
        QCOMPARE(printing.receivedJobs().size(), 1);

        printing.setSendFailure(u"broken pipe"_s);
        const auto unsent = waitForTask(printing.directPrint(ticketJob()));
        QVERIFY(!unsent.isOk());
        QCOMPARE(unsent.failure().description(), u"broken pipe"_s);
        QCOMPARE(printing.cancelledJobs(), QList<int>{2});

        printing.setSendFailure(std::nullopt);
        printing.setOutcome(PrintFailure(u"queue refuses jobs"_s));
        const auto refused = waitForTask(printing.directPrint(ticketJob()));
        QVERIFY(!refused.isOk());
        QCOMPARE(refused.failure().description(), u"queue refuses jobs"_s);
        QCOMPARE(printing.receivedJobs().size(), 1);
        // A refused job got no id: the next one made is 3.
        printing.setOutcome(true);
        QCOMPARE(waitForTask(printing.createJob(ticketJob())).value(), 3);
    }
};

QTEST_GUILESS_MAIN(TestJobWatch)
#include "tst_job_watch.moc"
