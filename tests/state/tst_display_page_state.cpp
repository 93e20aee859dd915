/*
 * Drives a display page from end to end: a scripted server lists printings and hands out ticket
 * PDFs, and an in-memory printing service records the jobs that result. A test scripts its routes
 * and printer, opens the page over a 40 ms poller, waits for polls or jobs, then compares request
 * counts, received documents, journal records and log lines. Automatic tickets pass from a listed
 * row to a download, into the journal and on to the printer, while prints by hand enter at the
 * page. Many checks let several more polls pass after the expected result, to show that nothing is
 * repeated. Page, poller and fixture depend on each other in that order and are torn down in it.
 */
#include "backend_endpoints.h"
#include "net/http_client.h"
#include "net/request_queue.h"
#include "printings_answer.h"
#include "program_fixture.h"
#include "services/poller_service.h"
#include "sized_pdf.h"
#include "state/display_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"
#include "tickets/ticket_pipeline.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

// Data columns are stored through Qt's meta-type system, and the copies test has a column of this
// type.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

constexpr qint64 displayId = 7;
const QByteArray printingsPath = BackendPaths::printings(displayId);

// The text holds the id, so each ticket has its own bytes and a received document tells which
// printing it belongs to. The comparisons need the same bytes again for the same id.
QByteArray ticketPdf(qint64 printingId)
{
    return SizedPdf::ticket(u"ticket "_s + QString::number(printingId));
}

// A plain aggregate, so the tests can write lists as {{1, u"printed"_s}, ...}.
struct Row
{
    qint64 id;
    QString status;
};

// Each row listed a minute apart, by its id.
QByteArray printingsJson(const QList<Row> &rows)
{
    QList<PrintingsAnswerRow> listed;
    // The minute is the last digit of the id: 3 gives 10:03, and so does 13. The expected texts in
    // the table test use the same rule.
    for (const Row &row : rows)
        listed.append(
            {.id = row.id, .status = row.status, .date = u"15/12/2026 10:0%1"_s.arg(row.id % 10)});
    return printingsAnswer(listed);
}

// Listed in this order, the dropdown has no printer at index 0, printerA at 1 and printerB at 2;
// choose(0) and choose(2) below rely on it.
const PrinterEntry printerA{u"pdf-a"_s, u"PDF A"_s};
const PrinterEntry printerB{u"pdf-b"_s, u"PDF B"_s};

} // namespace

class TestDisplayPageState : public QObject
{
    Q_OBJECT

private:
    // Reverse destruction takes the page first, then the poller it was built over, then the
    // fixture that owns the backend.
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<PollerService> m_poller;
    std::unique_ptr<DisplayPageState> m_page;

    ProgramFixture &fixture() { return *m_fixture; }

    void servePrintings(const QList<Row> &rows)
    {
        fixture().server->setRoute(printingsPath, ScriptedResponse::json(printingsJson(rows)));
    }

    // A response with an empty body and status 200 is filled in as the PDF for this id. Its other
    // settings stay, so one marked as never answering remains silent; a response with a body or
    // another status passes unchanged.
    void serveTicket(qint64 id, ScriptedResponse response = {})
    {
        if (response.body.isEmpty() && response.status == 200) {
            response.body = ticketPdf(id);
            response.headers = {{"Content-Type", "application/pdf"}};
        }
        fixture().server->setRoute(BackendPaths::ticket(id), response);
    }

    // Waits for the write to finish, so a page opened afterwards finds the choice.
    void rememberPrinterA()
    {
        TestSupport::waitForTask(fixture().preferences.writeString(
            RememberedKeys::printerDisplay(displayId), printerA.url));
    }

    // The page over a fast poller, as the displays screen makes it. Its table is checked by
    // the model tester for as long as it lives.
    void openPage()
    {
        m_poller =
            std::make_unique<PollerService>(displayId, *fixture().backend, fixture().overlay);
        m_poller->setPollInterval(40ms);
        m_page = std::make_unique<DisplayPageState>(displayId, *m_poller, fixture().context());
        // The model owns its tester, so the plain new needs no delete and both end with the page.
        new QAbstractItemModelTester(
            m_page->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_page->rows());
    }

    // The ids and orders of the table's rows, as the view reads them.
    [[nodiscard]] QStringList shownRows() const
    {
        // Goes through the model's roles rather than its stored rows, so a wrong role mapping
        // shows. Id 1 reads "1 #1 15/12/2026 10:01".
        QStringList shown;
        const PrintingRowListModel &rows = *m_page->rows();
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QModelIndex at = rows.index(row);
            shown.append(at.data(PrintingRowListModel::IdRole).toString() + u' ' +
                         at.data(PrintingRowListModel::OrderRole).toString() + u' ' +
                         at.data(PrintingRowListModel::DateTimeRole).toString());
        }
        return shown;
    }

    // A page over a fast poller, with printerA remembered for it unless told otherwise.
    void makePage(bool rememberPrinter = true)
    {
        // The printers are set before the page opens, so the remembered url can be matched to an
        // entry when the page lists them.
        fixture().printing.setPrinters({printerA, printerB});
        if (rememberPrinter)
            rememberPrinterA();
        openPage();
        // Restoring the choice is asynchronous; tests that go on to expect jobs start from a page
        // with its printer in place. On a timeout only this helper returns.
        if (rememberPrinter)
            QTRY_COMPARE(m_page->selectedPrinter(), std::optional(printerA));
    }

    // Waits until the poller has published count more lists.
    void waitForPolls(int count)
    {
        // The spy starts empty, so lists published before the call do not count. An unchanged list
        // counts too, which the tests over one fixed list depend on.
        QSignalSpy polls(m_poller.get(), &PollerService::rowsChanged);
        QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= count, 20000);
    }

    // Counts jobs the printing service took, including one later cancelled at the printer. A
    // refused hand-over is not among them, so the count stays at 0 while a ticket waits for its
    // retry.
    int jobCount() const { return int(m_fixture->printing.receivedJobs().size()); }

    // Failed downloads and failed hand-overs share this prefix in the log; an unexpected HTTP
    // status is logged as a warning and does not appear here.
    QStringList errorsLogged() const
    {
        return m_fixture->logged(LogLevel::Error, u"Connection error: "_s);
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        // Short pauses keep the retry tests quick. They are set before a page opens, and a test
        // may still replace them up to that point, as the one with an hour's pause does.
        m_fixture->pipelineTimings.retryDelays = {30ms};
        m_fixture->pipelineTimings.watch.fastInterval = 20ms;
    }

    // The poller has to outlive the page, and the fixture both, since they were built with
    // references into it.
    void cleanup()
    {
        m_page.reset();
        m_poller.reset();
        m_fixture.reset();
    }

    void creationStartsThePollerAndTheFirstPollFillsTheTable()
    {
        servePrintings({{1, u"printed"_s}, {2, u"printed"_s}});
        makePage();
        QCOMPARE(m_page->rows()->rowCount(), 0);
        waitForPolls(1);
        QCOMPARE(m_page->rows()->rowCount(), 2);
        // The second row shows "#2", so the rows stand in the order in which the backend listed
        // them.
        QCOMPARE(m_page->rows()->data(m_page->rows()->index(1), PrintingRowListModel::OrderRole),
                 u"#2"_s);
        QCOMPARE(jobCount(), 0);
    }

    // The table follows each list the backend sends as the polls bring them in: filled, a row
    // changed in place, a new order on top that moves every row down, shortened and emptied.
    // The model tester checks every step.
    void theTableFollowsEveryList_data()
    {
        QTest::addColumn<QList<QList<Row>>>("lists");
        const Row one{1, u"printed"_s}, two{2, u"printed"_s}, three{3, u"printed"_s};
        const Row four{4, u"printed"_s}, twoCancelled{2, u"cancelled"_s};
        // Each step asks for a different kind of change from the model: inserting, changing in
        // place, inserting on top, removing and clearing.
        QTest::newRow("filled, changed, moved, shortened, emptied")
            << QList<QList<Row>>{{one, two, three},
                                 {one, twoCancelled, three},
                                 {four, one, twoCancelled, three},
                                 {four, one},
                                 {}};
        // The last list runs from 3 down to 1, so a table that sorted by id would fail.
        QTest::newRow("emptied and filled again")
            << QList<QList<Row>>{{one, two}, {}, {three, two, one}};
    }

    void theTableFollowsEveryList()
    {
        QFETCH(QList<QList<Row>>, lists);
        servePrintings({});
        // No printer is needed: no row in these lists is to be printed, and the job count at the
        // end confirms it.
        makePage(false);
        for (const QList<Row> &list : lists) {
            servePrintings(list);
            QStringList polled;
            QStringList shown;
            for (const Row &row : list) {
                polled.append(u"%1 %2"_s.arg(row.id).arg(row.status));
                // Both %1 markers take the id in the first call and %2 the minute in the second,
                // so id 3 gives "3 #3 15/12/2026 10:03".
                shown.append(u"%1 #%1 15/12/2026 10:0%2"_s.arg(row.id).arg(row.id % 10));
            }
            // The list has reached the table once the table holds its rows, statuses included.
            const auto inTable = [this] {
                QStringList rows;
                for (const PrintingRow &row : m_page->rows()->rows())
                    rows.append(u"%1 %2"_s.arg(row.id).arg(row.status));
                return rows;
            };
            // The visible texts alone cannot tell when a list has arrived: cancelling printing 2
            // leaves its id, order and date as they were, and the check would pass on the old
            // list.
            QTRY_COMPARE_WITH_TIMEOUT(inTable(), polled, 20000);
            QCOMPARE(shownRows(), shown);
        }
        QCOMPARE(jobCount(), 0);
    }

    void removalStopsThePoller()
    {
        servePrintings({});
        makePage();
        waitForPolls(1);
        m_page.reset();
        // The test still owns the poller, so its being stopped is the work of the page's
        // destructor.
        QVERIFY(!m_poller->isRunning());
        // The polls already handed to the client still end; on a loaded machine several of a
        // 40 ms poller can be on their way at once.
        const RequestQueue &queue = fixture().httpClient->queue();
        const QString host = HttpClient::hostOf(fixture().server->url(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(queue.waitingCount() == 0 && queue.inFlightCount(host) == 0,
                                 20000);
        // Taken after the client's queue has emptied; an earlier figure could still grow through
        // polls sent before the page went.
        const int settled = fixture().requestCount(printingsPath);

        // A display still polling beside it at the same pace is asked three times meanwhile:
        // time enough for several polls of the removed page, had it gone on.
        const qint64 otherDisplay = displayId + 1;
        const QByteArray otherPath = BackendPaths::printings(otherDisplay);
        fixture().server->setRoute(otherPath, ScriptedResponse::json(printingsJson({})));
        // This poller has no page, so the test starts and stops it itself.
        PollerService other(otherDisplay, *fixture().backend, fixture().overlay);
        other.setPollInterval(40ms);
        other.start();
        QTRY_VERIFY_WITH_TIMEOUT(fixture().requestCount(otherPath) >= 3, 20000);
        other.stop();
        QCOMPARE(fixture().requestCount(printingsPath), settled);
    }

    void onlyToPrintRowsAreRequestedWithTheTicketJob()
    {
        servePrintings({{1, u"to_print"_s}, {2, u"printed"_s}, {3, u"to_print"_s}});
        for (qint64 id : {1, 2, 3})
            serveTicket(id);
        makePage();
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 2, 20000);
        // Rows 1 and 3 are still listed as "to_print" in these polls, so a page that forgot its
        // requests would download them again.
        waitForPolls(3);

        QCOMPARE(fixture().requestCount(BackendPaths::ticket(1)), 1);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(2)), 0);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(3)), 1);
        // Printing 2 is absent: a row enters this set by being requested, not by being listed.
        QCOMPARE(m_page->requestedIds(), (QSet<qint64>{1, 3}));
        QCOMPARE(jobCount(), 2);

        QSet<QByteArray> documents;
        for (const auto &received : fixture().printing.receivedJobs()) {
            const DirectPrintJob &job = received.job;
            QCOMPARE(job.printerUrl, printerA.url);
            QCOMPARE(job.jobName, u"Document"_s);
            // The size is A4 in points, 210 by 297 mm at 72 points an inch. The margin is 20 mm:
            // 20 / 25.4 * 72 = 56.69. The tolerance absorbs the rounding to two decimals.
            QVERIFY(qAbs(job.pageFormat.size.width() - 595.28) < 0.01);
            QVERIFY(qAbs(job.pageFormat.size.height() - 841.89) < 0.01);
            QVERIFY(qAbs(job.pageFormat.margins.left() - 56.69) < 0.01);
            QCOMPARE(job.pageFormat.margins.top(), job.pageFormat.margins.left());
            QCOMPARE(job.pageFormat.margins.bottom(), job.pageFormat.margins.left());
            QCOMPARE(job.pageFormat.margins.right(), job.pageFormat.margins.left());
            QVERIFY(job.dynamicLayout);
            QVERIFY(!job.usePrinterSettings);
            QCOMPARE(job.outputType, DirectPrintJob::OutputType::Generic);
            QVERIFY(!job.forceCustomPrintPaperSize);
            documents.insert(received.documents.first());
        }
        // Compared as a set, because the two downloads may finish in either order.
        QCOMPARE(documents, (QSet<QByteArray>{ticketPdf(1), ticketPdf(3)}));
    }

    void theSameRowInManyPollsIsPrintedOnce()
    {
        servePrintings({{5, u"to_print"_s}});
        serveTicket(5);
        makePage();
        // Ten polls list the same row as still to print. One download and one job show that the id
        // is remembered from one poll to the next.
        waitForPolls(10);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(5)), 1);
        QCOMPARE(jobCount(), 1);
    }

    void theTicketIsTheSameDocumentForEveryPageFormat()
    {
        // The printing service now works with a 612 by 792 point page, which is not the job's own
        // A4.
        fixture().printing.setPaperFormat(PageFormat{QSizeF(612, 792), QMarginsF(18, 18, 18, 18)});
        servePrintings({{5, u"to_print"_s}});
        serveTicket(5);
        makePage();
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        const auto &received = fixture().printing.receivedJobs().first();
        // The document was asked for twice, with a page format each time, and both answers are the
        // downloaded bytes: the ticket is not laid out again to fit the page.
        QCOMPARE(received.askedFormats.size(), 2);
        QCOMPARE(received.documents, (QList<QByteArray>{ticketPdf(5), ticketPdf(5)}));
    }

    void withoutPrinterNothingIsRequestedUntilOneIsChosen()
    {
        servePrintings({{1, u"to_print"_s}, {2, u"to_print"_s}});
        serveTicket(1);
        serveTicket(2);
        makePage(false);
        waitForPolls(3);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(1)) +
                     fixture().requestCount(BackendPaths::ticket(2)),
                 0);
        // Rows skipped for want of a printer are not marked as requested, which is what lets a
        // later poll take them up once there is one.
        QVERIFY(m_page->requestedIds().isEmpty());
        QCOMPARE(jobCount(), 0);

        // Index 2 is printerB, after the entry for no printer and printerA.
        m_page->printerDropdown()->choose(2);
        QCOMPARE(m_page->selectedPrinter(), std::optional(printerB));
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 2, 20000);
        waitForPolls(2);
        QCOMPARE(jobCount(), 2);
        QCOMPARE(fixture().printing.receivedJobs().first().job.printerUrl, printerB.url);
    }

    // The match is exact: neither letter case nor surrounding blanks are forgiven, and an empty
    // status prints nothing.
    void statusesThatAreNotExactlyToPrintAreNotPrinted_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("upper case") << u"TO_PRINT"_s;
        QTest::newRow("capitalised") << u"To_print"_s;
        QTest::newRow("trailing blank") << u"to_print "_s;
        QTest::newRow("leading blank") << u" to_print"_s;
        QTest::newRow("other status") << u"printed"_s;
        QTest::newRow("empty") << QString();
    }

    void statusesThatAreNotExactlyToPrintAreNotPrinted()
    {
        QFETCH(QString, status);
        servePrintings({{4, status}});
        serveTicket(4);
        // The printer is chosen and the ticket is served, so the status is the one thing that can
        // hold the row back.
        makePage();
        waitForPolls(3);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(4)), 0);
        QVERIFY(m_page->requestedIds().isEmpty());
    }

    void anUnexpectedTicketStatusWarnsAndIsRetriedAtTheNextPoll()
    {
        servePrintings({{6, u"to_print"_s}});
        int answered = 0;
        // The first request gets a 500 and later ones the PDF, so the count tells retries apart
        // from repeats.
        fixture().server->setRoute(BackendPaths::ticket(6), [&answered](const RecordedRequest &) {
            ++answered;
            if (answered == 1)
                return ScriptedResponse::withBody("no existe", "text/plain; charset=utf-8", 500);
            return ScriptedResponse::withBody(ticketPdf(6), "application/pdf");
        });
        makePage();
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        waitForPolls(3);
        // Exactly two: the failed request and the one good one. The three extra polls would have
        // raised the count if the row were still open.
        QCOMPARE(answered, 2);
        QCOMPARE(jobCount(), 1);
        QCOMPARE(fixture().logged(LogLevel::Warning, u"Error 500"_s),
                 QStringList{u"Error 500. Error message: no existe"_s});
        // The server did answer, so this is a warning with the status and the body, not a
        // connection error.
        QVERIFY(errorsLogged().isEmpty());
    }

    void aFailedDownloadIsTriedAgainAtTheNextPoll()
    {
        servePrintings({{8, u"to_print"_s}});
        ScriptedResponse silent;
        silent.neverAnswer = true;
        serveTicket(8, silent);
        // Without this limit the silent answer would hold the download open; 300 ms turns the
        // silence into a failure soon enough for several tries.
        fixture().httpClient->setTimeLimit(300ms);
        makePage();
        QTRY_VERIFY_WITH_TIMEOUT(fixture().requestCount(BackendPaths::ticket(8)) >= 2, 20000);
        QVERIFY(!errorsLogged().isEmpty());
        QVERIFY(errorsLogged().first().startsWith(u"Connection error: "_s));

        serveTicket(8);
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        // How many tries the silent phase took depends on timing, so the check is that the number
        // stops growing once the ticket has been printed.
        const int downloads = fixture().requestCount(BackendPaths::ticket(8));
        waitForPolls(3);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(8)), downloads);
        QCOMPARE(jobCount(), 1);
    }

    // Once downloaded, a ticket is printed from its kept bytes, even when the backend no longer
    // lists it.
    void aFailedHandOverIsRetriedFromTheKeptTicket()
    {
        servePrintings({{8, u"to_print"_s}});
        serveTicket(8);
        // A PrintFailure makes the hand-over itself fail. That differs from the outcome false used
        // further down, which is a job taken and then cancelled.
        fixture().printing.setOutcome(PrintFailure(u"printer on fire"_s));
        makePage();
        // Refused twice: a third hand-over has begun, from the kept ticket. (The record's
        // state goes back and forth between the tries; its count of tries only grows.)
        const auto refusedTwice = [this] {
            const QList<PrintRecord> records =
                TestSupport::waitForTask(fixture().pipeline().records());
            // The try count is used because it never goes down: a value of 3 still holds at the
            // next look, while a passing state could be missed between two looks.
            return records.size() == 1 && records.first().printingId == 8 &&
                   records.first().attempts >= 3;
        };
        QTRY_VERIFY_WITH_TIMEOUT(refusedTwice(), 20000);
        QVERIFY(!errorsLogged().isEmpty());
        QVERIFY(
            errorsLogged().first().startsWith(u"Connection error: printer on fire; ticket 8"_s));
        // From here the polls no longer offer the row for printing, so a later job can come only
        // from the ticket already kept.
        servePrintings({{8, u"printed"_s}});
        waitForPolls(1);

        fixture().printing.setOutcome(true);
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        QCOMPARE(fixture().printing.receivedJobs().first().documents.first(), ticketPdf(8));
        // A single download for all the tries shows that the retries did not go back to the
        // backend.
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(8)), 1);
    }

    // A ticket refused while its printer has a problem goes as soon as the display's status
    // line sees the printer ready again, not after its (here an hour's) pause.
    void aPrinterReadyAgainTakesItsWaitingTicketAtOnce()
    {
        // With a pause of an hour, the ordinary retry cannot happen within the test's 20 s wait,
        // so a job can come only from the printer's recovery.
        m_fixture->pipelineTimings.retryDelays = {std::chrono::hours(1)};
        servePrintings({{9, u"to_print"_s}});
        serveTicket(9);
        fixture().printing.setPrinterStatus(
            printerA.url,
            PrinterStatus{PrinterStatus::State::Stopped, true, {u"media-empty-error"_s}, {}});
        fixture().printing.setOutcome(PrintFailure(u"out of paper"_s));
        makePage();
        // Waits for the refusal before the printer recovers; otherwise the first hand-over might
        // succeed and the retry would go untested.
        QTRY_VERIFY_WITH_TIMEOUT(!errorsLogged().isEmpty(), 20000);
        QTRY_COMPARE(m_page->health()->printerProblem(), u"Impresora sin papel"_s);
        QCOMPARE(jobCount(), 0);

        // The outcome is switched before the status, so a hand-over set off by the recovery finds
        // a printer that takes it.
        fixture().printing.setOutcome(true);
        fixture().printing.setPrinterStatus(printerA.url, PrinterStatus{});
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        QCOMPARE(m_page->health()->printerProblem(), QString());
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(9)), 1);
    }

    void choosingNoneDuringTheDownloadKeepsTheTicketUntilAPrinterIsChosen()
    {
        servePrintings({{9, u"to_print"_s}});
        ScriptedResponse held = ScriptedResponse::withBody(ticketPdf(9), "application/pdf");
        // Holding the answer keeps the download open while the printer is deselected, so the
        // ticket arrives with nowhere to go.
        held.holdUntilReleased = true;
        serveTicket(9, held);
        makePage();
        QTRY_COMPARE_WITH_TIMEOUT(fixture().requestCount(BackendPaths::ticket(9)), 1, 20000);
        QCOMPARE(m_page->requestedIds(), QSet<qint64>{9});

        m_page->printerDropdown()->choose(0);
        fixture().server->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!errorsLogged().isEmpty(), 20000);
        QVERIFY(errorsLogged().first().startsWith(
            u"Connection error: no printer selected on display 7 when the ticket arrived"_s));
        waitForPolls(2);
        QCOMPARE(jobCount(), 0);
        // The id stays requested although nothing was printed. The polls therefore do not fetch
        // the ticket again, and it waits in the journal.
        QCOMPARE(m_page->requestedIds(), QSet<qint64>{9});

        m_page->printerDropdown()->choose(2);
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        // The kept ticket goes to the printer chosen now, not to printerA, which was selected when
        // the download began.
        QCOMPARE(fixture().printing.receivedJobs().first().job.printerUrl, printerB.url);
        waitForPolls(2);
        QCOMPARE(jobCount(), 1);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(9)), 1);
    }

    void aJobCancelledAtThePrinterIsLoggedAndNotSentAgain()
    {
        servePrintings({{10, u"to_print"_s}});
        serveTicket(10);
        // The outcome false means that the printer took the job and it was then cancelled, which
        // ends the ticket: it is logged as a warning and not retried.
        fixture().printing.setOutcome(false);
        makePage();
        QTRY_COMPARE_WITH_TIMEOUT(
            fixture().logged(LogLevel::Warning, u"was cancelled at printer pdf-a"_s).size(), 1,
            20000);
        waitForPolls(4);
        QCOMPARE(jobCount(), 1);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(10)), 1);
        // The id remains in the set, which keeps the later polls, still listing it as "to_print",
        // from starting over.
        QCOMPARE(m_page->requestedIds(), QSet<qint64>{10});
        QVERIFY(errorsLogged().isEmpty());
    }

    void printingByHandPrintsEveryPressOfThatPrinting()
    {
        servePrintings({{11, u"printed"_s}, {15, u"printed"_s}});
        serveTicket(11);
        serveTicket(15);
        makePage();
        waitForPolls(1);
        // The table is filled and stays as it is, so whatever is printed from here on comes from
        // the presses.
        m_poller->stop();
        m_page->printPrinting(11);
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        m_page->printPrinting(11);
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 2, 20000);
        // Prints by hand do not enter the requested set, so a second press of the same printing is
        // not taken for a repeat.
        QVERIFY(m_page->requestedIds().isEmpty());
        // A press for a printing that is not in the table does nothing.
        m_page->printPrinting(999);
        // Printing 15 comes after the unknown id, so its finished job leaves time for a wrong
        // request for 999 to show up in the counts.
        m_page->printPrinting(15);
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 3, 20000);
        // Each press downloads the ticket anew; bytes from an earlier press are not used again.
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(11)), 2);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(15)), 1);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(999)), 0);
        QCOMPARE(fixture().printing.receivedJobs().last().documents.first(), ticketPdf(15));
    }

    // "Copias": the number remembered for the display is restored, every ticket of the display
    // (automatic or printed by hand) asks for it and the journal records it; a choice is
    // remembered and holds for the tickets taken on after it.
    void copiesAreRestoredSentAndRecorded_data()
    {
        QTest::addColumn<std::optional<qint64>>("remembered");
        QTest::addColumn<int>("restored");
        QTest::newRow("nothing remembered: one copy") << std::optional<qint64>() << 1;
        QTest::newRow("three remembered") << std::optional<qint64>(3) << 3;
        // The dropdown offers 1 to 5, so a remembered 9 falls back to 1 and is not cut down to 5.
        QTest::newRow("out of range: one copy") << std::optional<qint64>(9) << 1;
    }
    void copiesAreRestoredSentAndRecorded()
    {
        QFETCH(std::optional<qint64>, remembered);
        QFETCH(int, restored);
        const QString key = RememberedKeys::copiesDisplay(displayId);
        // Pins the stored key's text: changing it would lose the numbers already remembered on
        // installed programs.
        QCOMPARE(key, u"copies_display_%1"_s.arg(displayId));
        if (remembered)
            TestSupport::waitForTask(fixture().preferences.writeInt(key, *remembered));
        servePrintings({{20, u"to_print"_s}, {21, u"printed"_s}});
        serveTicket(20);
        serveTicket(21);
        fixture().printing.setPrinters({printerA, printerB});
        rememberPrinterA();
        openPage();
        CopiesDropdownState &copies = *m_page->copiesDropdown();
        QCOMPARE(copies.accessibleName(), u"Copias"_s);
        QCOMPARE(copies.labels(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
        QTRY_COMPARE(copies.copies(), restored);
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        // In the "three remembered" row this fails with 1 if the ticket left before the remembered
        // number was restored.
        QCOMPARE(fixture().printing.receivedJobs().at(0).job.copies, restored);

        // The argument is an index and not a number of copies: index 1 is the label "2".
        copies.choose(1);
        QCOMPARE(copies.copies(), 2);
        QCOMPARE(TestSupport::waitForTask(fixture().preferences.readInt(key)), 2);
        m_page->printPrinting(21);
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 2, 20000);
        QCOMPARE(fixture().printing.receivedJobs().at(1).job.copies, 2);

        // The journal keeps what each ticket asked for, newest first.
        QList<PrintRecord> records;
        // The records are read afresh at each try, and the size is checked before at(0) so that a
        // shorter list is never indexed.
        QTRY_VERIFY((records = TestSupport::waitForTask(fixture().pipeline().records())).size() ==
                        2 &&
                    records.at(0).state == PrintRecord::State::Printed);
        QCOMPARE(records.at(0).printingId, 21);
        QCOMPARE(records.at(0).copies, 2);
        QCOMPARE(records.at(1).printingId, 20);
        // Ticket 20 keeps the number it was sent with; the later choice of 2 does not reach back
        // to it.
        QCOMPARE(records.at(1).copies, restored);
    }

    // The press names the printing, so a list replaced under the operator's finger cannot
    // change which order comes out.
    void aPressPrintsItsPrintingAfterTheListChanged()
    {
        servePrintings({{16, u"printed"_s}, {17, u"printed"_s}});
        serveTicket(16);
        serveTicket(17);
        makePage();
        waitForPolls(1);
        // Printing 18 pushes 16 from row 0 to row 1, so a press that went by row number would
        // print 18.
        servePrintings({{18, u"printed"_s}, {16, u"printed"_s}, {17, u"printed"_s}});
        waitForPolls(1);
        m_poller->stop();
        m_page->printPrinting(16);
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        QCOMPARE(fixture().printing.receivedJobs().first().documents.first(), ticketPdf(16));
    }

    void aFailedPrintByHandDuringAnAutomaticRequestLeavesItAlone()
    {
        servePrintings({{12, u"to_print"_s}});
        int answered = 0;
        fixture().server->setRoute(BackendPaths::ticket(12), [&answered](const RecordedRequest &) {
            ++answered;
            ScriptedResponse response =
                answered == 1 ? ScriptedResponse::withBody(ticketPdf(12), "application/pdf")
                              : ScriptedResponse::withBody("roto", "text/plain", 404);
            // The automatic request is held open while the later one for the press gets its 404 at
            // once, so the failure falls in the middle of the automatic download.
            response.holdUntilReleased = answered == 1;
            return response;
        });
        makePage();
        QTRY_COMPARE_WITH_TIMEOUT(fixture().requestCount(BackendPaths::ticket(12)), 1, 20000);
        m_page->printPrinting(12);
        QTRY_COMPARE_WITH_TIMEOUT(fixture().logged(LogLevel::Warning, u"Error 404"_s).size(), 1,
                                  20000);
        // The failed press must not clear the id: the next poll would then request the ticket a
        // second time beside the held one.
        QCOMPARE(m_page->requestedIds(), QSet<qint64>{12});
        fixture().server->releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        waitForPolls(4);
        QCOMPARE(jobCount(), 1);
        // One automatic request and one from the press; the four polls after the print added none.
        QCOMPARE(answered, 2);
    }

    // Another page of the display (a shop chosen again, "Displays" entered again, a new
    // sign-in) shares the program's journal: what was printed stays printed.
    void aNewPageOfTheDisplayDoesNotPrintAgain()
    {
        servePrintings({{19, u"to_print"_s}});
        serveTicket(19);
        makePage();
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        m_page.reset();
        // The poller is disposed before it is destroyed, the same order as when a display is
        // really closed.
        m_poller->dispose();
        m_poller.reset();

        makePage();
        waitForPolls(4);
        // The new page never requested anything, so the id comes from the journal it shares with
        // the first page.
        QCOMPARE(m_page->requestedIds(), QSet<qint64>{19});
        QCOMPARE(jobCount(), 1);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(19)), 1);
    }

    void aPrinterThatComesLaterIsSelectedAndPrints()
    {
        servePrintings({{20, u"to_print"_s}});
        serveTicket(20);
        // The listing fails from the start, so the remembered printer exists in the preferences
        // but has no entry to match.
        fixture().printing.setListingFailure(u"scheduler not running"_s);
        rememberPrinterA();
        openPage();
        m_page->printerDropdown()->setRelistInterval(40ms);
        QTRY_VERIFY_WITH_TIMEOUT(fixture().printing.listingCount() >= 3, 20000);
        waitForPolls(2);
        QCOMPARE(jobCount(), 0);
        // At least three listings have failed by now and the log holds one line: the same failure
        // is not logged at every try.
        QCOMPARE(fixture().logged(LogLevel::Warning, u"scheduler not running"_s).size(), 1);

        // printerB is now first, so picking by position would choose wrongly; the remembered url
        // has to decide. The list is set before the failure is lifted.
        fixture().printing.setPrinters({printerB, printerA});
        fixture().printing.setListingFailure(std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(m_page->selectedPrinter(), std::optional(printerA), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        QCOMPARE(fixture().printing.receivedJobs().first().job.printerUrl, printerA.url);
        // Listing again ends once the remembered printer is found, so three more polls leave the
        // count unchanged.
        const int listings = fixture().printing.listingCount();
        waitForPolls(3);
        QCOMPARE(fixture().printing.listingCount(), listings);
    }

    void aDownloadThatEndsAfterThePageIsGoneStillPrintsOnItsLastPrinter()
    {
        servePrintings({{13, u"to_print"_s}, {14, u"to_print"_s}});
        ScriptedResponse held = ScriptedResponse::withBody(ticketPdf(13), "application/pdf");
        held.holdUntilReleased = true;
        serveTicket(13, held);
        // A second ticket is held to end in a 503, so both a good and a failed download finish
        // after the page is gone.
        ScriptedResponse heldFailure = ScriptedResponse::withBody("fallo", "text/plain", 503);
        heldFailure.holdUntilReleased = true;
        serveTicket(14, heldFailure);
        makePage();
        QTRY_COMPARE_WITH_TIMEOUT(fixture().requestCount(BackendPaths::ticket(13)), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(fixture().requestCount(BackendPaths::ticket(14)), 1, 20000);
        // Changed while both downloads are open: the ticket must go to the printer chosen last,
        // not to the one selected when it was requested.
        m_page->printerDropdown()->choose(2);

        // The page goes, then its poller, as the displays screen does it.
        m_page.reset();
        m_poller->dispose();
        m_poller.reset();
        fixture().server->releaseHeld();

        QTRY_COMPARE_WITH_TIMEOUT(jobCount(), 1, 20000);
        QCOMPARE(fixture().printing.receivedJobs().first().job.printerUrl, printerB.url);
        QCOMPARE(fixture().printing.receivedJobs().first().documents.first(), ticketPdf(13));
        // The failed download is still logged without its page, and it adds no job to the one from
        // printing 13.
        QTRY_COMPARE_WITH_TIMEOUT(
            fixture().logged(LogLevel::Warning, u"Error 503. Error message: fallo"_s).size(), 1,
            20000);
    }
};

// Starts without a GUI application, since these tests read models and state and open no window.
// The class is defined in this source file, hence the moc include.
QTEST_GUILESS_MAIN(TestDisplayPageState)
#include "tst_display_page_state.moc"
