/*
 * Runs a display page against a scripted HTTPS server, an in-memory printing service and an
 * on-disk ticket journal, and checks the one-line status text that comes out. Data enters through
 * the served printings route and the printer status, travels through the poller and the ticket
 * pipeline, and is read back from the page's health object. Each test gets a new fixture, folder
 * and pipeline, then opens the page after scripting the answers it wants the first poll to meet.
 * Changes arrive asynchronously, so the tests wait on signal spies and request counters before
 * they compare. The page is built over the poller and the pipeline, and teardown therefore runs
 * from the page downwards.
 */
#include "backend_endpoints.h"
#include "printings_answer.h"
#include "program_fixture.h"
#include "services/poller_service.h"
#include "sized_pdf.h"
#include "state/display_health_state.h"
#include "state/display_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"
#include "tickets/ticket_pipeline.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

constexpr qint64 displayId = 7;
constexpr qint64 printingId = 4242;
const QByteArray printingsPath = BackendPaths::printings(displayId);
const QByteArray ticketPath = BackendPaths::ticket(printingId);
const PrinterEntry printer{u"pdf-a"_s, u"PDF A"_s};

// Formats to whole seconds, so two moments within the same second give equal text. Expected lines
// are built with it from the time that the poller's signal carries.
QString clock(const QDateTime &at)
{
    return at.toString(u"HH:mm:ss"_s);
}

// The defaults describe a printer that accepts jobs and has no message, so a data row spells out
// just what differs. The strings are taken by value and moved into the result.
PrinterStatus status(PrinterStatus::State state, QStringList reasons, QString message = {},
                     bool accepting = true)
{
    return PrinterStatus{state, accepting, std::move(reasons), std::move(message)};
}

} // namespace

// The status line of a display page as its backend, its printer and its tickets change: a real
// HTTPS backend that answers, fails or goes silent, the in-memory printing service saying what
// state the printer is in, and a ticket pipeline over a journal file.
class TestDisplayHealthState : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, which takes the page down before the poller,
    // pipeline, folder and fixture it was built over. Keep that order when adding a member.
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TicketPipeline> m_pipeline;
    std::unique_ptr<PollerService> m_poller;
    std::unique_ptr<DisplayPageState> m_page;

    // Both accessors dereference without a check: the fixture exists from init() on, the page only
    // between openPage() and closePage().
    ProgramFixture &fixture() { return *m_fixture; }
    DisplayHealthState &health() { return *m_page->health(); }

    // Replaces the answer for this display's list. Polls that arrive from now on get the new one,
    // while a request already answered keeps the old.
    void serve(const ScriptedResponse &response)
    {
        fixture().server->setRoute(printingsPath, response);
    }

    // The timings go into the fixture before the pipeline is opened from it. The journal path is
    // the same at each call within a test, so a second call finds the records that the first
    // pipeline left.
    void startPipeline(const TicketPipeline::Timings &timings = {})
    {
        fixture().pipelineTimings = timings;
        m_pipeline = fixture().openPipeline(m_folder->filePath(u"print_journal.sqlite"_s));
    }

    // The display's page over a fast poller, with the printer chosen (or none).
    void openPage(bool withPrinter = true)
    {
        // The printer list and the remembered choice are both in place before the page exists; the
        // write is waited for, so the page cannot read the preferences too early.
        fixture().printing.setPrinters({printer});
        if (withPrinter)
            TestSupport::waitForTask(fixture().preferences.writeString(
                RememberedKeys::printerDisplay(displayId), printer.url));
        m_poller =
            std::make_unique<PollerService>(displayId, *fixture().backend, fixture().overlay);
        // Long enough that a slow answer on a busy machine never counts as a lost backend.
        m_poller->setPollInterval(500ms);
        // Nothing here starts the poller: creating the page does, which is why the interval has to
        // be set before this line.
        m_page = std::make_unique<DisplayPageState>(
            displayId, *m_poller, fixture().context(fixture().printing, *m_pipeline));
        // The remembered printer is restored asynchronously. A failed wait leaves only this
        // helper, and the calling test goes on with the failure recorded.
        if (withPrinter)
            QTRY_VERIFY(m_page->selectedPrinter());
    }

    // Takes the page down before the poller it listens to. It tolerates a page that was never
    // opened or is already closed, so a test may call it midway and cleanup() may call it again.
    void closePage()
    {
        m_page.reset();
        if (m_poller)
            m_poller->dispose();
        m_poller.reset();
    }

    // Counts from the moment of the call: with 4 requests already received, a count of 3 waits for
    // the seventh. It counts requests that reached the server, whether or not they were answered.
    void waitForRequests(int count)
    {
        const int before = fixture().requestCount(printingsPath);
        QTRY_VERIFY_WITH_TIMEOUT(fixture().requestCount(printingsPath) >= before + count, 20000);
    }

private Q_SLOTS:
    // A failed check here keeps the test function from running. The folder has to be valid before
    // startPipeline() puts the journal in it.
    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        startPipeline();
    }

    // The pipeline goes before the fixture it was opened from, and the folder last, once nothing
    // holds the journal file inside it.
    void cleanup()
    {
        closePage();
        m_pipeline.reset();
        m_fixture.reset();
        m_folder.reset();
    }

    // Three ways of giving no list: an error status, a request left hanging, and a well-formed
    // answer whose "data" is a number where a list belongs.
    void backendLostAndBack_data()
    {
        QTest::addColumn<ScriptedResponse>("lost");
        ScriptedResponse silent;
        silent.neverAnswer = true;
        QTest::newRow("error 500") << ScriptedResponse::json("{}", 500);
        QTest::newRow("silent") << silent;
        QTest::newRow("no list in the answer") << ScriptedResponse::json("{\"data\":7}");
    }

    // After two poll periods without a list the line names the time of the last answer in the
    // error colour's state, once; the next list puts the time of that answer back.
    void backendLostAndBack()
    {
        QFETCH(ScriptedResponse, lost);
        serve(ScriptedResponse::json(printingsAnswer(printingId, u"printed"_s)));
        openPage();
        // The spy records only what is emitted after its creation, so the next wait guarantees one
        // entry before last() is read.
        QSignalSpy answered(m_poller.get(), &PollerService::pollAnswered);
        QTRY_VERIFY(answered.size() >= 1);
        // The macro evaluates both sides again at each try, so the expected time moves along if
        // another poll is answered during the wait.
        QTRY_COMPARE(health().text(),
                     u"Última consulta: "_s + clock(answered.last().at(0).toDateTime()));
        QVERIFY(!health().hasProblem());

        // Created before the backend is lost, so the first transition cannot slip past it.
        QSignalSpy problems(&health(), &DisplayHealthState::problemStarted);
        serve(lost);
        // Read at each use and not stored: an answer already under way may still arrive after the
        // route has changed, and the line must name that later time.
        const auto lastAnswer = [&answered] { return clock(answered.last().at(0).toDateTime()); };
        QTRY_COMPARE(health().text(), u"Sin conexión con el servidor desde "_s + lastAnswer());
        QVERIFY(health().hasProblem());
        QCOMPARE(health().problemText(), health().text());
        // Further polls without a list tell nothing new.
        waitForRequests(3);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.at(0).at(0).toString(),
                 u"Sin conexión con el servidor desde "_s + lastAnswer());

        // Remembering the count makes the test wait for an answer newer than the loss; the spy
        // already holds older ones that would satisfy a plain check for any.
        const int answersBefore = int(answered.size());
        serve(ScriptedResponse::json(printingsAnswer(printingId, u"printed"_s)));
        QTRY_VERIFY(answered.size() > answersBefore);
        QTRY_COMPARE(health().text(), u"Última consulta: "_s + lastAnswer());
        QVERIFY(!health().hasProblem());
    }

    // A backend that never answered counts from the page's start.
    void backendNeverAnswered()
    {
        serve(ScriptedResponse::json("{}", 500));
        // The page's start lies between the two times. If the call runs from 10:00:01.9 to
        // 10:00:02.1, either 10:00:01 or 10:00:02 is right. No printer is chosen, because waiting
        // for one would widen the gap.
        const QDateTime before = QDateTime::currentDateTime();
        openPage(false);
        const QDateTime after = QDateTime::currentDateTime();
        QSignalSpy failed(m_poller.get(), &PollerService::pollFailed);
        QTRY_VERIFY(health().hasProblem());
        const QString text = health().text();
        QVERIFY2(text == u"Sin conexión con el servidor desde "_s + clock(before) ||
                     text == u"Sin conexión con el servidor desde "_s + clock(after),
                 qPrintable(text));
        QTRY_VERIFY(failed.size() >= 1);
    }

    // An empty "shown" stands for no printer problem. Otherwise it is the exact text expected, and
    // the test derives the problem flag from it as well.
    void printerStates_data()
    {
        using State = PrinterStatus::State;
        QTest::addColumn<PrinterStatus>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("idle") << status(State::Idle, {}) << QString();
        QTest::newRow("printing") << status(State::Processing, {}) << QString();
        // A low toner warning stays off the line, unlike low paper further down, which is shown
        // and counts as a problem.
        QTest::newRow("low toner warning")
            << status(State::Processing, {u"toner-low-warning"_s}) << QString();
        QTest::newRow("paused") << status(State::Stopped, {u"paused"_s}, u"Paused"_s)
                                << u"Impresora en pausa"_s;
        // The printer is idle and gives no reason; the refusal of new jobs alone is enough to read
        // as paused.
        QTest::newRow("rejecting jobs")
            << status(State::Idle, {}, {}, false) << u"Impresora en pausa"_s;
        // The next three rows reach the same text from different suffixes and printer states:
        // "-error" while stopped, none and "-warning" while processing.
        QTest::newRow("media empty error")
            << status(State::Stopped, {u"media-empty-error"_s}) << u"Impresora sin papel"_s;
        QTest::newRow("media empty")
            << status(State::Processing, {u"media-empty"_s}) << u"Impresora sin papel"_s;
        QTest::newRow("media needed")
            << status(State::Processing, {u"media-needed-warning"_s}) << u"Impresora sin papel"_s;
        QTest::newRow("offline") << status(State::Idle, {u"offline-report"_s})
                                 << u"Impresora sin conexión"_s;
        QTest::newRow("connecting") << status(State::Processing, {u"connecting-to-device"_s})
                                    << u"Impresora sin conexión"_s;
        // Two reasons at once: the open cover wins over the offline report, so the line names one
        // problem and not both.
        QTest::newRow("cover open")
            << status(State::Stopped, {u"cover-open-error"_s, u"offline-report"_s})
            << u"Impresora con la tapa abierta"_s;
        QTest::newRow("paper running low")
            << status(State::Idle, {u"media-low-warning"_s}) << u"Impresora con poco papel"_s;
        // Having run out wins over running low, although both reasons are reported.
        QTest::newRow("paper running low and out")
            << status(State::Stopped, {u"media-empty-error"_s, u"media-low-warning"_s})
            << u"Impresora sin papel"_s;
        // With no text of its own for the reason, the line quotes the printer's message, character
        // for character, markup included.
        QTest::newRow("other error with a message")
            << status(State::Stopped, {u"door-open-error"_s}, u"Tapa <b>abierta</b>"_s)
            << u"Impresora con error: Tapa <b>abierta</b>"_s;
        // Without a message the reason keyword itself takes its place.
        QTest::newRow("other error without a message")
            << status(State::Idle, {u"toner-empty-error"_s})
            << u"Impresora con error: toner-empty-error"_s;
        // Being stopped is an error even with an empty list of reasons.
        QTest::newRow("stopped for no known reason")
            << status(State::Stopped, {}, u"Filter failed"_s)
            << u"Impresora con error: Filter failed"_s;
    }

    // The printer's state as the printing service reports it at the polls, on the line after
    // the poll's time.
    void printerStates()
    {
        QFETCH(PrinterStatus, given);
        QFETCH(QString, shown);
        serve(ScriptedResponse::json(printingsAnswer(printingId, u"printed"_s)));
        // Set before the page opens, so the first status request already gets the state under
        // test.
        fixture().printing.setPrinterStatus(printer.url, given);
        openPage();
        QSignalSpy answered(m_poller.get(), &PollerService::pollAnswered);
        QTRY_VERIFY(answered.size() >= 1);
        // Waits for at least two further status requests, say from 3 to 5, so that the comparison
        // rests on states asked for after the first answered poll was seen.
        const int asked = fixture().printing.printerStatusCount();
        QTRY_VERIFY(fixture().printing.printerStatusCount() > asked + 1);
        const QString lastPoll = u"Última consulta: "_s + clock(answered.last().at(0).toDateTime());
        // A healthy printer adds nothing, not even the separator. A paused one gives "Última
        // consulta: 10:00:05 · Impresora en pausa".
        const QString expected = shown.isEmpty() ? lastPoll : lastPoll + u" · "_s + shown;
        QTRY_COMPARE(health().text(), expected);
        QCOMPARE(health().hasProblem(), !shown.isEmpty());
        QCOMPARE(health().printerProblem(), shown);
    }

    // A printer whose status cannot be asked (its queue is gone) is "sin conexión"; telling it
    // is a transition, told once, and the printer coming back clears it.
    void printerGoneAndBack()
    {
        serve(ScriptedResponse::json(printingsAnswer(printingId, u"printed"_s)));
        openPage();
        QSignalSpy problems(&health(), &DisplayHealthState::problemStarted);
        QTRY_VERIFY(health().text().startsWith(u"Última consulta: "_s));
        // Here the request for the status fails, where the "offline" data row has it succeed with
        // a reason. Both end in the same text.
        fixture().printing.setPrinterStatusFailure(u"The printer or class does not exist."_s);
        QTRY_COMPARE(health().printerProblem(), u"Impresora sin conexión"_s);
        const int asked = fixture().printing.printerStatusCount();
        // At least three more failed requests pass and the signal count must still be one: the
        // signal follows the change, not each poll.
        QTRY_VERIFY(fixture().printing.printerStatusCount() > asked + 2);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.at(0).at(0).toString(), u"Impresora sin conexión"_s);
        fixture().printing.setPrinterStatusFailure(std::nullopt);
        QTRY_COMPARE(health().printerProblem(), QString());
        QVERIFY(!health().text().contains(u"Impresora"_s));
    }

    // Eleven and twenty-one end in the digit 1 but take the plural, so a rule that looked at the
    // last digit would fail here.
    void countTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("failed");
        QTest::newRow("one") << 1 << u"1 impresión pendiente"_s << u"1 impresión fallida"_s;
        QTest::newRow("two") << 2 << u"2 impresiones pendientes"_s << u"2 impresiones fallidas"_s;
        QTest::newRow("eleven") << 11 << u"11 impresiones pendientes"_s
                                << u"11 impresiones fallidas"_s;
        QTest::newRow("twenty-one")
            << 21 << u"21 impresiones pendientes"_s << u"21 impresiones fallidas"_s;
    }

    // The counts on the line and in the tray read as Spanish says them: the singular for one.
    void countTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, pending);
        QFETCH(QString, failed);
        QCOMPARE(DisplayHealthState::pendingText(count), pending);
        QCOMPARE(DisplayHealthState::failedText(count), failed);
    }

    // Tickets the printer refuses wait and are retried ("pendiente", a problem), then are
    // given up ("fallida", told once); a page opened later on the same journal counts the
    // failure of the last day, and a failure older than the window no longer counts.
    void journalCounts()
    {
        // One retry pause of 80 ms against a limit of 1500 ms leaves room for many refused tries
        // before the ticket is given up.
        TicketPipeline::Timings timings;
        timings.retryDelays = {80ms};
        timings.giveUpAfter = 1500ms;
        // The pipeline that init() opened has to let go of the journal before another is opened on
        // the same file with the short timings.
        m_pipeline.reset();
        startPipeline(timings);
        fixture().printing.setOutcome(PrintFailure(u"The printer is not responding"_s));
        fixture().server->setRoute(
            ticketPath, ScriptedResponse::withBody(SizedPdf::ticket(u"t"_s), "application/pdf"));
        serve(ScriptedResponse::json(printingsAnswer(printingId, u"to_print"_s)));
        openPage();
        QSignalSpy problems(&health(), &DisplayHealthState::problemStarted);

        // Pending from the download on; a problem once the hand-over has failed.
        QTRY_VERIFY(health().text().contains(u" · 1 impresión pendiente"_s));
        QTRY_VERIFY(health().hasProblem());
        QCOMPARE(health().problemText(), u"1 impresión pendiente"_s);
        // A pending ticket sets the problem flag without emitting problemStarted; that signal
        // comes when the ticket is given up.
        QCOMPARE(problems.size(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(health().text().endsWith(u" · 1 impresión fallida"_s), 10000);
        QVERIFY(!health().text().contains(u"pendiente"_s));
        QCOMPARE(health().problemText(), u"1 impresión fallida"_s);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.at(0).at(0).toString(), u"1 impresión fallida"_s);

        // Another run of the program on the same journal.
        closePage();
        // The page must be closed first, since it was built over this pipeline. Reopening on the
        // same path then leaves the journal as the sole source of the old failure.
        m_pipeline.reset();
        startPipeline(timings);
        // The row now reads "printed", so the new page does not request the ticket again and the
        // count of one comes from the journal.
        serve(ScriptedResponse::json(printingsAnswer(printingId, u"printed"_s)));
        openPage();
        QTRY_COMPARE(health().failedCount(), 1);
        QTRY_VERIFY(health().text().endsWith(u" · 1 impresión fallida"_s));
        QCOMPARE(health().pendingCount(), 0);
        // The failure is older than 1 ms by now, so the narrowed window drops it. The count is
        // compared without waiting, so it has to follow the setter at once.
        health().setFailureWindow(1ms);
        QCOMPARE(health().failedCount(), 0);
        QVERIFY(!health().hasProblem());
        QVERIFY(!health().text().contains(u"fallida"_s));
    }

    // Tickets of another display do not count on this one.
    void otherDisplaysTicketsDoNotCount()
    {
        // Held prints keep display 8's ticket from finishing, so it is still in hand while this
        // display's count is read.
        fixture().printing.setPrintsHeld(true);
        fixture().server->setRoute(
            BackendPaths::ticket(99),
            ScriptedResponse::withBody(SizedPdf::ticket(u"t"_s), "application/pdf"));
        serve(ScriptedResponse::json(printingsAnswer(printingId, u"printed"_s)));
        openPage();
        QSignalSpy records(m_pipeline.get(), &TicketPipeline::recordChanged);
        // Display 8 has no page here, so its printer and its row are given to the shared pipeline
        // directly.
        m_pipeline->setDisplayPrinter(8, printer.url);
        PrintingRow row;
        row.id = 99;
        row.order = u"#99"_s;
        row.status = u"to_print"_s;
        m_pipeline->requestAutomatic(8, row);
        // Three record changes show that the pipeline really worked on the other ticket; a zero
        // count before that would prove nothing.
        QTRY_VERIFY(records.size() >= 3);
        QCOMPARE(health().pendingCount(), 0);
        QVERIFY(!health().text().contains(u"impresiones"_s));
        fixture().printing.setPrintsHeld(false);
    }
};

// The moc include below is needed because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestDisplayHealthState)
#include "tst_display_health_state.moc"
