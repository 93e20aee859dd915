#include "cups_test_case.h"
#include "cups_test_queues.h"
#include "printing/cups_printing_service.h"
#include "printings_answer.h"
#include "screen_fixture.h"
#include "services/poller_service.h"
#include "state/display_page_state.h"
#include "state/history_list_model.h"
#include "state/history_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"
#include "tickets/ticket_pipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

constexpr qint64 displayId = 7;
constexpr qint64 printingId = 4242;
const QByteArray printingsPath = "/api/v1/displays/7/manage_printing";
const QByteArray ticketPath = "/admin/printings/4242/print.pdf";
// A queue added by the test whose backend fails while its output folder is missing, and whose
// scheduler then aborts the job.
const QString abortingQueue = u"QuelmoraTestAborting"_s;
const QString flakyQueue = CupsTestQueues::flaky;

} // namespace

// What a shop lives through between the backend listing a ticket and the ticket coming out of a
// real printer: restarts of the program (a pipeline made again on the same journal file),
// queues that hold, refuse, cancel or abort, a printer chosen late, a journal that cannot be
// used. In every case the ticket is printed once, or not at all with a log line saying why.
class TestPrintJournalCups : public CupsTestCase
{
    Q_OBJECT

private:
    std::unique_ptr<ScreenFixture> m_fixture;
    std::unique_ptr<CupsPrintingService> m_cups;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_journalPath;
    // One run of the program: its pipeline, and the display's page and poller.
    std::unique_ptr<TicketPipeline> m_pipeline;
    std::unique_ptr<PollerService> m_poller;
    std::unique_ptr<DisplayPageState> m_page;

    ScreenFixture &fixture() { return *m_fixture; }

    void startProgram()
    {
        m_pipeline = std::make_unique<TicketPipeline>(*fixture().backend, *m_cups);
        TicketPipeline::Timings timings;
        timings.retryDelays = {150ms};
        timings.watch.fastInterval = 50ms;
        m_pipeline->setTimings(timings);
        m_pipeline->open(m_journalPath);
    }

    void restartProgram()
    {
        closePage();
        m_pipeline.reset();
        startProgram();
    }

    // The display's page, with queue remembered as its printer (none when empty).
    void openPage(const QString &queue)
    {
        const QString key = RememberedKeys::printerDisplay(displayId);
        if (queue.isEmpty())
            TestSupport::waitForTask(fixture().preferences.remove(key));
        else
            TestSupport::waitForTask(fixture().preferences.writeString(key, queue));
        m_poller =
            std::make_unique<PollerService>(displayId, *fixture().backend, fixture().overlay);
        m_poller->setPollInterval(50ms);
        const ScreenContext context{
            fixture().appState,    fixture().overlay, *fixture().backend, fixture().preferences,
            fixture().credentials, *m_cups,           fixture(),          *m_pipeline};
        m_page = std::make_unique<DisplayPageState>(displayId, *m_poller, context);
        if (!queue.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(m_page->selectedPrinter(), 20000);
    }

    // May be called with nothing open, as happens when a test has closed the page before
    // restartProgram(). The page was built on the poller, so it goes first, and the poller is
    // disposed of before it is deleted.
    void closePage()
    {
        m_page.reset();
        if (m_poller)
            m_poller->dispose();
        m_poller.reset();
    }

    void waitForPolls(int count)
    {
        // Counts signals from this call on, so the polls happen after whatever the test did just
        // before.
        QSignalSpy polls(m_poller.get(), &PollerService::rowsChanged);
        QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= count, 30000);
    }

    [[nodiscard]] std::optional<PrintRecord> automaticRecord()
    {
        for (const PrintRecord &record : TestSupport::waitForTask(m_pipeline->records())) {
            if (record.kind == PrintRecord::Kind::Automatic && record.printingId == printingId)
                return record;
        }
        return std::nullopt;
    }

    [[nodiscard]] bool reached(PrintRecord::State state)
    {
        // Asks the dispatcher anew on each call, which is what lets the QTRY macros wait on it.
        const auto record = automaticRecord();
        return record && record->state == state;
    }

    [[nodiscard]] int downloads() const { return m_fixture->requestCount(ticketPath); }

    [[nodiscard]] QStringList warnings(const QString &text) const
    {
        return m_fixture->logged(LogLevel::Warning, text);
    }

    // The jobs still waiting in a queue, as lpstat lists them.
    [[nodiscard]] static QString waitingJobs(const QString &queue)
    {
        QProcess lpstat;
        lpstat.start(u"lpstat"_s, {u"-o"_s, queue});
        lpstat.waitForFinished(30000);
        return QString::fromUtf8(lpstat.readAllStandardOutput()).trimmed();
    }

    // The jobs a queue has completed, as lpstat lists them.
    [[nodiscard]] static QString completedJobs(const QString &queue)
    {
        QProcess lpstat;
        lpstat.start(u"lpstat"_s, {u"-W"_s, u"completed"_s, u"-o"_s, queue});
        lpstat.waitForFinished(30000);
        return QString::fromUtf8(lpstat.readAllStandardOutput()).trimmed();
    }

    void servePrintingUntilDownloaded()
    {
        // Evaluated at every poll: to_print until the first request for the ticket has been
        // counted, printed from then on. After that the listing no longer asks for the ticket, and
        // the dispatcher has to finish it from its own record.
        fixture().server->setRoute(printingsPath, [this](const RecordedRequest &) {
            return ScriptedResponse::json(
                printingsAnswer(printingId, downloads() == 0 ? u"to_print"_s : u"printed"_s));
        });
    }

    // The ticket comes out once and is not downloaded again, however often it is listed.
    void expectPrintedOnce(const QString &queue)
    {
        // First wait for the file and the Printed state, then let four more polls pass and count
        // again: a second copy caused by the repeated listing would show only then. With no page
        // open there is nothing to poll and that wait is skipped.
        QTRY_COMPARE_WITH_TIMEOUT(printedOn(queue), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(reached(PrintRecord::State::Printed), 20000);
        if (m_poller)
            waitForPolls(4);
        QCOMPARE(printedOn(queue), 1);
        QCOMPARE(downloads(), 1);
        const QString text = CupsTestQueues::textOf(CupsTestQueues::printedFiles(queue).first());
        QVERIFY(text.contains(u"Pedido 4242 page 1"_s));
    }

private Q_SLOTS:
    void initTestCase()
    {
        CupsTestCase::initTestCase();
        addQueue(abortingQueue, {u"-o"_s, u"printer-error-policy=abort-job"_s});
    }

    void init()
    {
        CupsTestCase::init();
        // Its backend fails while the folder is missing, until a test makes it.
        QDir(CupsTestQueues::outputOf(abortingQueue)).removeRecursively();
        m_fixture = std::make_unique<ScreenFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        m_cups = std::make_unique<CupsPrintingService>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_journalPath = m_folder->filePath(u"data/print_journal.sqlite"_s);
        fixture().server->setRoute(
            printingsPath, ScriptedResponse::json(printingsAnswer(printingId, u"to_print"_s)));
        fixture().server->setRoute(
            ticketPath, ScriptedResponse::withBody(CupsTestQueues::makePdf(1, u"Pedido 4242"_s),
                                                   "application/pdf"));
    }

    void cleanup()
    {
        closePage();
        m_pipeline.reset();
        m_cups.reset();
        m_fixture.reset();
        CupsTestCase::cleanup();
    }

    void printedOnceWhatever_data()
    {
        QTest::addColumn<QString>("situation");
        // Each text is the row's name and also its key: printedOnceWhatever() picks the branch by
        // how it begins, and a text with no branch ends in QFAIL.
        for (const char *situation :
             {"printed, then a restart while the backend still lists it",
              "job held in a paused queue, a restart, then the queue resumes",
              "queue refusing jobs, backend lists it printed from the next poll",
              "no printer chosen during the download, a restart, then a printer chosen",
              "job aborted by the scheduler", "the display's page made again",
              "damaged journal file", "journal folder unusable"})
            QTest::newRow(situation) << QString::fromLatin1(situation);
    }

    void printedOnceWhatever()
    {
        QFETCH(QString, situation);
        if (situation.startsWith(u"printed, then a restart"_s)) {
            startProgram();
            openPage(CupsTestQueues::a4);
            expectPrintedOnce(CupsTestQueues::a4);
            restartProgram();
            openPage(CupsTestQueues::a4);
            waitForPolls(6);
            QCOMPARE(printedOn(CupsTestQueues::a4), 1);
            QCOMPARE(downloads(), 1);
        } else if (situation.startsWith(u"job held"_s)) {
            startProgram();
            openPage(CupsTestQueues::paused);
            QTRY_VERIFY_WITH_TIMEOUT(reached(PrintRecord::State::Queued), 30000);
            const int jobId = automaticRecord()->jobId;
            QVERIFY(jobId > 0);
            restartProgram();
            QVERIFY(reached(PrintRecord::State::Queued));
            openPage(CupsTestQueues::paused);
            waitForPolls(3);
            cups(u"cupsenable"_s, {CupsTestQueues::paused});
            expectPrintedOnce(CupsTestQueues::paused);
            QCOMPARE(automaticRecord()->jobId, jobId);
            QCOMPARE(automaticRecord()->attempts, 1);
        } else if (situation.startsWith(u"queue refusing"_s)) {
            servePrintingUntilDownloaded();
            startProgram();
            openPage(CupsTestQueues::rejecting);
            QTRY_VERIFY_WITH_TIMEOUT(
                fixture().logged(LogLevel::Error, u"is tried again in"_s).size() >= 2, 30000);
            waitForPolls(2);
            QCOMPARE(printedOn(CupsTestQueues::rejecting), 0);
            cups(u"cupsaccept"_s, {CupsTestQueues::rejecting});
            expectPrintedOnce(CupsTestQueues::rejecting);
        } else if (situation.startsWith(u"no printer chosen"_s)) {
            ScriptedResponse held = ScriptedResponse::withBody(
                CupsTestQueues::makePdf(1, u"Pedido 4242"_s), "application/pdf");
            held.holdUntilReleased = true;
            fixture().server->setRoute(ticketPath, held);
            startProgram();
            openPage(CupsTestQueues::a4);
            QTRY_COMPARE_WITH_TIMEOUT(downloads(), 1, 30000);
            m_page->printerDropdown()->choose(0);
            fixture().server->releaseHeld();
            QTRY_VERIFY_WITH_TIMEOUT(reached(PrintRecord::State::Retrying), 30000);
            restartProgram();
            openPage(QString());
            waitForPolls(3);
            QCOMPARE(printedOn(CupsTestQueues::a4), 0);
            const int a4Entry =
                int(m_page->printerDropdown()->labels().indexOf(u"Impresora de prueba A4"_s));
            QVERIFY(a4Entry > 0);
            m_page->printerDropdown()->choose(a4Entry);
            expectPrintedOnce(CupsTestQueues::a4);
        } else if (situation.startsWith(u"job aborted"_s)) {
            startProgram();
            openPage(abortingQueue);
            QTRY_VERIFY_WITH_TIMEOUT(
                !fixture().logged(LogLevel::Error, u"was aborted by printer"_s).isEmpty(), 60000);
            QVERIFY(QDir().mkpath(CupsTestQueues::outputOf(abortingQueue).path()));
            expectPrintedOnce(abortingQueue);
            QVERIFY(automaticRecord()->attempts >= 2);
        } else if (situation.startsWith(u"the display's page"_s)) {
            startProgram();
            openPage(CupsTestQueues::a4);
            expectPrintedOnce(CupsTestQueues::a4);
            closePage();
            openPage(CupsTestQueues::a4);
            waitForPolls(6);
            QCOMPARE(printedOn(CupsTestQueues::a4), 1);
            QCOMPARE(downloads(), 1);
        } else if (situation.startsWith(u"damaged journal"_s)) {
            QVERIFY(QDir().mkpath(QFileInfo(m_journalPath).path()));
            QFile damaged(m_journalPath);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray("not a journal\n").repeated(100));
            damaged.close();
            startProgram();
            QVERIFY(!m_pipeline->journalOpening().isOk());
            QVERIFY(m_pipeline->journalOpening().failure().message().contains(u"moved to"_s));
            QCOMPARE(fixture().logged(LogLevel::Error, u"Print journal: "_s).size(), 1);
            openPage(CupsTestQueues::a4);
            expectPrintedOnce(CupsTestQueues::a4);
        } else if (situation.startsWith(u"journal folder unusable"_s)) {
            QFile blocker(QFileInfo(m_journalPath).path());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            startProgram();
            QVERIFY(!m_pipeline->journalOpening().isOk());
            QVERIFY(m_pipeline->journalOpening().failure().message().contains(u"memory"_s));
            openPage(CupsTestQueues::a4);
            expectPrintedOnce(CupsTestQueues::a4);
        } else {
            QFAIL("unknown situation");
        }
    }

    // An answer with status 200 that is not a PDF (the admin site's sign-in page after its
    // session expired) never reaches the printer: no page of any kind comes out, the queue
    // stays enabled, and the ticket prints once when a later answer is its PDF.
    void anHtmlAnswerIsNeverPrinted()
    {
        fixture().server->setRoute(ticketPath,
                                   ScriptedResponse::withBody("<!DOCTYPE html><html><body>Iniciar "
                                                              "sesi\xc3\xb3n</body></html>",
                                                              "text/html; charset=utf-8"));
        // The queue's history of earlier tests' jobs, which no job of this test may join.
        const QString completedBefore = completedJobs(CupsTestQueues::a4);
        startProgram();
        openPage(CupsTestQueues::a4);
        // Downloaded again at the next poll, and refused again.
        QTRY_VERIFY_WITH_TIMEOUT(downloads() >= 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(reached(PrintRecord::State::DownloadFailed), 30000);
        const QStringList errors = fixture().logged(LogLevel::Error, u"is not a PDF"_s);
        QVERIFY(!errors.isEmpty());
        QVERIFY2(errors.constFirst().contains(u"text/html; charset=utf-8"_s) &&
                     errors.constFirst().contains(u"<!DOCTYPE html><html><body>Iniciar sesión"_s),
                 qPrintable(errors.constFirst()));
        QCOMPARE(printedOn(CupsTestQueues::a4), 0);
        QCOMPARE(waitingJobs(CupsTestQueues::a4), QString());
        QCOMPARE(completedJobs(CupsTestQueues::a4), completedBefore);
        const auto status = TestSupport::waitForTask(m_cups->printerStatus(CupsTestQueues::a4));
        QVERIFY(status.isOk());
        QCOMPARE(status.value().state, PrinterStatus::State::Idle);
        QVERIFY(status.value().acceptingJobs);

        const int before = downloads();
        fixture().server->setRoute(
            ticketPath, ScriptedResponse::withBody(CupsTestQueues::makePdf(1, u"Pedido 4242"_s),
                                                   "application/pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(printedOn(CupsTestQueues::a4), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(reached(PrintRecord::State::Printed), 20000);
        waitForPolls(4);
        QCOMPARE(printedOn(CupsTestQueues::a4), 1);
        QCOMPARE(downloads(), before + 1);
        QVERIFY(CupsTestQueues::textOf(CupsTestQueues::printedFiles(CupsTestQueues::a4).first())
                    .contains(u"Pedido 4242 page 1"_s));
    }

    // Twenty tickets listed in one answer come out once each, in ascending printing id (the
    // order the platform created them), although their downloads end in another order.
    void twentyTicketsComeOutInTheOrderTheyWereCreated()
    {
        QList<PrintingsAnswerRow> rows;
        QList<qint64> ids;
        for (qint64 id = 1001; id <= 1020; ++id) {
            ids.append(id);
            // The newest first, as the backend lists them.
            rows.prepend(PrintingsAnswerRow{.id = id, .status = u"to_print"_s});
            ScriptedResponse ticket = ScriptedResponse::withBody(
                CupsTestQueues::makePdf(1, u"Pedido %1"_s.arg(id)), "application/pdf");
            // The earliest tickets take longest to download.
            ticket.delay = std::chrono::milliseconds((1020 - id) * 15);
            fixture().server->setRoute("/admin/printings/" + QByteArray::number(id) + "/print.pdf",
                                       ticket);
        }
        fixture().server->setRoute(printingsPath, ScriptedResponse::json(printingsAnswer(rows)));
        startProgram();
        openPage(CupsTestQueues::a4);
        QTRY_COMPARE_WITH_TIMEOUT(printedOn(CupsTestQueues::a4), 20, 120000);
        waitForPolls(3);

        // The captured files are named by job id: the order the printer took them in.
        QList<std::pair<int, qint64>> printed;
        for (const QString &file : CupsTestQueues::printedFiles(CupsTestQueues::a4)) {
            const int jobId = QFileInfo(file).baseName().mid(4).toInt();
            const QString text = CupsTestQueues::textOf(file);
            const qsizetype at = text.indexOf(u"Pedido "_s);
            QVERIFY2(at >= 0, qPrintable(text));
            printed.append({jobId, text.mid(at + 7, 4).toLongLong()});
        }
        std::sort(printed.begin(), printed.end());
        QList<qint64> order;
        for (const auto &[jobId, id] : printed)
            order.append(id);
        QCOMPARE(order, ids);
    }

    // A job that CUPS stopped because of its own errors (its filter failed) is a failed print:
    // it is cancelled, logged with its id and CUPS's reasons, and the ticket goes again from
    // its kept bytes.
    void aJobStoppedWithErrorsIsCancelledAndTriedAgain()
    {
        QFile failNext(
            QDir(qEnvironmentVariable("QUELMORA_CUPS_OUTPUT")).filePath(u"../flaky/fail-next"_s));
        QVERIFY(failNext.open(QIODevice::WriteOnly));
        failNext.close();
        startProgram();
        openPage(flakyQueue);
        QTRY_VERIFY_WITH_TIMEOUT(reached(PrintRecord::State::Printed), 60000);

        const QStringList errors = fixture().logged(LogLevel::Error, u"with errors"_s);
        QCOMPARE(errors.size(), 1);
        const QRegularExpressionMatch stopped =
            QRegularExpression(u"job (\\d+) was stopped by printer QuelmoraTestFlaky with errors "
                               "\\(job-completed-with-errors\\) and cancelled; ticket 4242"_s)
                .match(errors.constFirst());
        QVERIFY2(stopped.hasMatch(), qPrintable(errors.constFirst()));
        const auto firstJob =
            TestSupport::waitForTask(m_cups->jobStatus(stopped.captured(1).toInt()));
        QVERIFY(firstJob.isOk());
        QCOMPARE(firstJob.value().state, PrintJobState::Cancelled);
        QCOMPARE(automaticRecord()->attempts, 2);
        QVERIFY(automaticRecord()->jobId != stopped.captured(1).toInt());

        // Once on paper, from the bytes downloaded once (the failed job left an empty file).
        QStringList printed;
        for (const QString &file : CupsTestQueues::printedFiles(flakyQueue)) {
            if (QFileInfo(file).size() > 0)
                printed.append(file);
        }
        QCOMPARE(printed.size(), 1);
        QVERIFY(CupsTestQueues::textOf(printed.constFirst()).contains(u"Pedido 4242 page 1"_s));
        QCOMPARE(downloads(), 1);
        QCOMPARE(waitingJobs(flakyQueue), QString());
    }

    // A person's decision at the printer stands: the ticket is not sent again.
    void aJobCancelledAtThePrinterIsNotSentAgain()
    {
        startProgram();
        openPage(CupsTestQueues::paused);
        QTRY_VERIFY_WITH_TIMEOUT(reached(PrintRecord::State::Queued), 30000);
        const int jobId = automaticRecord()->jobId;
        cups(u"cancel"_s, {QString::number(jobId)});
        QTRY_VERIFY_WITH_TIMEOUT(reached(PrintRecord::State::Cancelled), 30000);
        QCOMPARE(warnings(u"was cancelled at printer QuelmoraTestPaused"_s).size(), 1);
        // The backend still lists it as to_print; four polls later there is neither a new attempt,
        // a waiting job nor another download.
        waitForPolls(4);
        QCOMPARE(automaticRecord()->attempts, 1);
        QCOMPARE(waitingJobs(CupsTestQueues::paused), QString());
        QCOMPARE(downloads(), 1);
    }

    // "Imprimir de nuevo" on the history's row of a printed ticket: the ticket comes out once
    // more on the queue it went to, although its display has another printer by now.
    void aReprintFromTheHistoryComesOutOnTheRowsQueue()
    {
        servePrintingUntilDownloaded();
        startProgram();
        openPage(CupsTestQueues::a4);
        expectPrintedOnce(CupsTestQueues::a4);
        closePage();
        restartProgram();
        m_pipeline->setDisplayPrinter(displayId, CupsTestQueues::letter);

        const ScreenContext context{
            fixture().appState,    fixture().overlay, *fixture().backend, fixture().preferences,
            fixture().credentials, *m_cups,           fixture(),          *m_pipeline};
        HistoryPageState history(context);
        QTRY_VERIFY(history.loaded());
        HistoryListModel &rows = *history.records();
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(rows.index(0).data(HistoryListModel::StatusRole).toString(), u"Impreso"_s);
        QTRY_COMPARE_WITH_TIMEOUT(rows.index(0).data(HistoryListModel::PrinterRole).toString(),
                                  u"Impresora de prueba A4"_s, 20000);

        history.reprint(rows.index(0).data(HistoryListModel::RecordIdRole).toLongLong());
        QTRY_COMPARE_WITH_TIMEOUT(printedOn(CupsTestQueues::a4), 2, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(rows.index(0).data(HistoryListModel::StatusRole).toString(),
                                  u"Manual"_s, 30000);
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(printedOn(CupsTestQueues::letter), 0);
        // The printed ticket's bytes were not kept: the reprint downloaded it again.
        QCOMPARE(downloads(), 2);
        for (const QString &file : CupsTestQueues::printedFiles(CupsTestQueues::a4))
            QVERIFY(CupsTestQueues::textOf(file).contains(u"Pedido 4242 page 1"_s));
    }
};

QTEST_MAIN(TestPrintJournalCups)
#include "tst_print_journal_cups.moc"
