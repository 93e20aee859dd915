#include "cups_test_case.h"
#include "cups_test_queues.h"
#include "printing/cups_printing_service.h"
#include "printing/job_watch.h"
#include "task_wait.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;
using TestSupport::waitForTask;

Q_DECLARE_METATYPE(PrintJobState)

namespace {

DirectPrintJob jobFor(const QString &queue, const QByteArray &document)
{
    DirectPrintJob job;
    job.printerUrl = queue;
    job.jobName = u"Ticket"_s;
    job.pageFormat = PageFormat::a4(0);
    job.producer = DirectPrintJob::fixedDocument(document);
    return job;
}

// What a ticket server answers when it sends its error page instead of the ticket: a page the
// PDF filters cannot read, handed over as application/pdf.
const QByteArray htmlPage = "<!DOCTYPE html>\n<html><body><h1>502 Bad Gateway</h1></body></html>\n";

JobWatchPace quickPace(std::chrono::milliseconds limit)
{
    JobWatchPace pace;
    pace.fastInterval = 50ms;
    pace.slowInterval = 50ms;
    pace.limit = limit;
    return pace;
}

} // namespace

// The two steps of a print and the job's status, as the private scheduler of tools/with-cups
// really reports them.
class TestCupsJobSteps : public CupsTestCase
{
    Q_OBJECT

private:
    CupsPrintingService m_service;

    [[nodiscard]] JobStatus statusOf(int jobId)
    {
        const auto status = waitForTask(m_service.jobStatus(jobId));
        return status.isOk() ? status.value() : JobStatus{};
    }

    [[nodiscard]] WatchedJob watched(int jobId, std::chrono::milliseconds limit)
    {
        return waitForTask(watchJob(m_service, jobId, quickPace(limit), [] { return true; }));
    }

    [[nodiscard]] int created(const QString &queue, const QByteArray &document)
    {
        const auto made = waitForTask(m_service.createJob(jobFor(queue, document)));
        return made.isOk() ? made.value() : 0;
    }

    [[nodiscard]] int handedOver(const QString &queue, const QByteArray &document)
    {
        const int jobId = created(queue, document);
        if (jobId <= 0 || !waitForTask(m_service.sendDocument(jobId)).isOk())
            return 0;
        return jobId;
    }

    static QString outputOf(const QString &queue, int jobId)
    {
        return CupsTestQueues::outputOf(queue).filePath(u"job-%1.pdf"_s.arg(jobId));
    }

    static QStringList unfinishedJobs(const QString &queue)
    {
        QProcess lpstat;
        lpstat.start(u"lpstat"_s, {u"-W"_s, u"not-completed"_s, u"-o"_s, queue});
        lpstat.waitForFinished(30000);
        return QString::fromUtf8(lpstat.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    // A job made waits for its document (the scheduler holds it, "job-incoming"); sent, it
    // prints once, and its document cannot be sent a second time.
    void aJobMadeWaitsForItsDocumentAndPrintsOnceSent()
    {
        const int jobId = created(CupsTestQueues::a4, CupsTestQueues::makePdf(2, u"Order 51"_s));
        QVERIFY(jobId > 0);
        const JobStatus waiting = statusOf(jobId);
        QCOMPARE(waiting.state, PrintJobState::Queued);
        QVERIFY2(waiting.reasons.contains(u"job-incoming"_s),
                 qPrintable(waiting.reasons.join(u',')));
        QCOMPARE(verdictOn(waiting), JobVerdict::Waiting);

        QVERIFY(waitForTask(m_service.sendDocument(jobId)).isOk());
        const WatchedJob end = watched(jobId, 30s);
        QCOMPARE(end.end, WatchedJob::End::Printed);
        QCOMPARE(end.last.state, PrintJobState::Completed);
        QCOMPARE(CupsTestQueues::printedFiles(CupsTestQueues::a4),
                 QStringList{outputOf(CupsTestQueues::a4, jobId)});
        QCOMPARE(CupsTestQueues::pageCountOf(outputOf(CupsTestQueues::a4, jobId)), 2);
        QVERIFY(CupsTestQueues::textOf(outputOf(CupsTestQueues::a4, jobId))
                    .contains(u"Order 51 page 2"_s));

        const auto again = waitForTask(m_service.sendDocument(jobId));
        QVERIFY(!again.isOk());
        QCOMPARE(again.failure().description(),
                 u"job %1 has no document waiting to be sent"_s.arg(jobId));
        QCOMPARE(CupsTestQueues::printedFiles(CupsTestQueues::a4).size(), 1);
    }

    // A job cancelled before its document went prints nothing, and its document is dropped.
    void aJobCancelledBeforeItsDocumentPrintsNothing()
    {
        const int cancelled =
            created(CupsTestQueues::a4, CupsTestQueues::makePdf(1, u"Cancelled order"_s));
        QVERIFY(cancelled > 0);
        QVERIFY(waitForTask(m_service.cancelJob(cancelled)).isOk());
        QTRY_COMPARE(statusOf(cancelled).state, PrintJobState::Cancelled);
        QVERIFY(!waitForTask(m_service.sendDocument(cancelled)).isOk());

        // The queue goes on with the next job; once that one is out, only it is.
        const int next = handedOver(CupsTestQueues::a4, CupsTestQueues::makePdf(1, u"Next"_s));
        QVERIFY(next > cancelled);
        QCOMPARE(watched(next, 30s).end, WatchedJob::End::Printed);
        QCOMPARE(CupsTestQueues::printedFiles(CupsTestQueues::a4),
                 QStringList{outputOf(CupsTestQueues::a4, next)});
        QCOMPARE(statusOf(cancelled).state, PrintJobState::Cancelled);
    }

    // This scheduler stops a job whose document its PDF filter cannot read
    // (processing-stopped, "job-completed-with-errors", the filter's words as the message)
    // and leaves it stopped for good, even while its queue prints the next jobs. The watch
    // judges it failed and cancels it.
    void aDocumentTheFiltersCannotReadFailsAndIsCancelled()
    {
        const int jobId = handedOver(CupsTestQueues::a4, htmlPage);
        QVERIFY(jobId > 0);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(jobId).state, PrintJobState::Stopped, 30000);
        const JobStatus stopped = statusOf(jobId);
        QVERIFY2(stopped.reasons.contains(u"job-completed-with-errors"_s),
                 qPrintable(stopped.reasons.join(u',')));
        QVERIFY2(!stopped.message.isEmpty(), "no message from the filter");

        const WatchedJob end = watched(jobId, 30s);
        QCOMPARE(end.end, WatchedJob::End::Failed);
        QCOMPARE(end.last.state, PrintJobState::Stopped);
        QCOMPARE(end.last.reasons, stopped.reasons);
        QTRY_COMPARE(statusOf(jobId).state, PrintJobState::Cancelled);
        QVERIFY(unfinishedJobs(CupsTestQueues::a4).isEmpty());
        // The filter gave the capture backend nothing to print.
        QCOMPARE(QFileInfo(outputOf(CupsTestQueues::a4, jobId)).size(), 0);
    }

    // A direct print of such a document ends as not printed, its job cancelled.
    void aDirectPrintOfAnUnreadableDocumentIsNotPrinted()
    {
        m_service.setJobPollInterval(50ms);
        m_service.setJobWatchLimit(30s);
        const auto printed =
            waitForTask(m_service.directPrint(jobFor(CupsTestQueues::a4, htmlPage)));
        QVERIFY(printed.isOk());
        QCOMPARE(printed.value(), false);
        QVERIFY(unfinishedJobs(CupsTestQueues::a4).isEmpty());
    }

    // What this scheduler says of jobs that wait in a paused queue, and that they wait: the
    // watch ends at its limit with the job still in the queue.
    void aWaitingJobWaitsWithItsReasons_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("reasons");
        // CUPS names no reason of the job's own for a job pending in a disabled queue.
        QTest::newRow("pending in a paused queue") << u"sent"_s << QStringList();
        QTest::newRow("held in a paused queue")
            << u"held"_s << QStringList{u"job-hold-until-specified"_s};
        QTest::newRow("made, its document not sent") << u"made"_s << QStringList{u"job-incoming"_s};
    }

    void aWaitingJobWaitsWithItsReasons()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, reasons);
        const QByteArray pdf = CupsTestQueues::makePdf(1, u"Waiting"_s);
        const int jobId = how == u"made" ? created(CupsTestQueues::paused, pdf)
                                         : handedOver(CupsTestQueues::paused, pdf);
        QVERIFY(jobId > 0);
        if (how == u"held")
            QCOMPARE(CupsTestQueues::runTool(
                         u"lp"_s, {u"-i"_s, QString::number(jobId), u"-H"_s, u"indefinite"_s}),
                     0);

        const JobStatus status = statusOf(jobId);
        QCOMPARE(status.state, PrintJobState::Queued);
        QCOMPARE(status.reasons, reasons);
        QCOMPARE(verdictOn(status), JobVerdict::Waiting);

        const WatchedJob end = watched(jobId, 400ms);
        QCOMPARE(end.end, WatchedJob::End::StillWaiting);
        QCOMPARE(end.last.state, PrintJobState::Queued);
        QCOMPARE(end.last.reasons, reasons);
        QCOMPARE(statusOf(jobId).state, PrintJobState::Queued);
        QCOMPARE(unfinishedJobs(CupsTestQueues::paused).size(), 1);
    }

    // A job id the scheduler never made (or has forgotten) is no longer known: it vanished.
    void aJobTheSchedulerDoesNotKnowHasVanished()
    {
        const int unknown = 987654;
        const auto status = waitForTask(m_service.jobStatus(unknown));
        QVERIFY(status.isOk());
        QCOMPARE(status.value(), JobStatus{});
        QCOMPARE(watched(unknown, 30s).end, WatchedJob::End::Vanished);
    }
};

QTEST_MAIN(TestCupsJobSteps)
#include "tst_cups_job_steps.moc"
