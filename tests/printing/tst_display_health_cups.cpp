#include "backend_endpoints.h"
#include "cups_test_case.h"
#include "cups_test_queues.h"
#include "tickets/ticket_pipeline.h"
#include "printing/cups_printing_service.h"
#include "printings_answer.h"
#include "program_fixture.h"
#include "services/poller_service.h"
#include "state/display_health_state.h"
#include "state/display_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"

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
// A queue the test adds and deletes while the page shows it.
const QString goneQueue = u"QuelmoraTestGone"_s;

} // namespace

// A display's status line over a real printer: a queue of the private scheduler paused with
// cupsdisable and resumed with cupsenable, a ticket waiting in it meanwhile, and a queue that
// is deleted while chosen; the backend is the HTTPS test server.
class TestDisplayHealthCups : public CupsTestCase
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<CupsPrintingService> m_cups;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TicketPipeline> m_pipeline;
    std::unique_ptr<PollerService> m_poller;
    std::unique_ptr<DisplayPageState> m_page;
    std::unique_ptr<QSignalSpy> m_answered;

    ProgramFixture &fixture() { return *m_fixture; }
    DisplayHealthState &health() { return *m_page->health(); }

    void openPage(const QString &queue)
    {
        TestSupport::waitForTask(
            fixture().preferences.writeString(RememberedKeys::printerDisplay(displayId), queue));
        m_poller =
            std::make_unique<PollerService>(displayId, *fixture().backend, fixture().overlay);
        // Long enough that a slow answer on a busy machine never counts as a lost backend.
        m_poller->setPollInterval(1s);
        m_answered = std::make_unique<QSignalSpy>(m_poller.get(), &PollerService::pollAnswered);
        m_page = std::make_unique<DisplayPageState>(displayId, *m_poller,
                                                    fixture().context(*m_cups, *m_pipeline));
        QTRY_VERIFY_WITH_TIMEOUT(m_page->selectedPrinter(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_answered->isEmpty(), 20000);
    }

    // "Última consulta: HH:MM:SS" of the last answered poll.
    [[nodiscard]] QString lastPoll() const
    {
        return u"Última consulta: "_s +
               m_answered->last().at(0).toDateTime().toString(u"HH:mm:ss"_s);
    }

private Q_SLOTS:
    void init()
    {
        CupsTestCase::init();
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        m_cups = std::make_unique<CupsPrintingService>();
        m_folder = std::make_unique<QTemporaryDir>();
        fixture().pipelineTimings.watch.fastInterval = 50ms;
        m_pipeline =
            fixture().openPipeline(m_folder->filePath(u"print_journal.sqlite"_s), m_cups.get());
        fixture().server->setRoute(
            printingsPath, ScriptedResponse::json(printingsAnswer(printingId, u"printed"_s)));
        fixture().server->setRoute(
            ticketPath, ScriptedResponse::withBody(CupsTestQueues::makePdf(1, u"Pedido 4242"_s),
                                                   "application/pdf"));
    }

    void cleanup()
    {
        m_page.reset();
        if (m_poller)
            m_poller->dispose();
        m_answered.reset();
        m_poller.reset();
        m_pipeline.reset();
        m_cups.reset();
        m_fixture.reset();
        CupsTestCase::cleanup();
    }

    // Paused: the line says so, told once; a ticket listed meanwhile waits in the queue and is
    // counted; resumed: the ticket prints and the line has only the poll's time again.
    void pausedAndResumed()
    {
        openPage(CupsTestQueues::a4);
        QTRY_COMPARE(health().text(), lastPoll());
        QSignalSpy problems(&health(), &DisplayHealthState::problemStarted);

        cups(u"cupsdisable"_s, {CupsTestQueues::a4});
        QTRY_COMPARE_WITH_TIMEOUT(health().printerProblem(), u"Impresora en pausa"_s, 20000);
        QTRY_COMPARE(health().text(), lastPoll() + u" · Impresora en pausa"_s);
        QVERIFY(health().hasProblem());

        fixture().server->setRoute(printingsPath, [this](const RecordedRequest &) {
            const bool downloaded = fixture().requestCount(ticketPath) > 0;
            return ScriptedResponse::json(
                printingsAnswer(printingId, downloaded ? u"printed"_s : u"to_print"_s));
        });
        QTRY_COMPARE_WITH_TIMEOUT(health().text(),
                                  lastPoll() + u" · Impresora en pausa · 1 impresión pendiente"_s,
                                  30000);
        QCOMPARE(printedOn(CupsTestQueues::a4), 0);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.at(0).at(0).toString(), u"Impresora en pausa"_s);

        cups(u"cupsenable"_s, {CupsTestQueues::a4});
        QTRY_COMPARE_WITH_TIMEOUT(printedOn(CupsTestQueues::a4), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(health().text(), lastPoll(), 30000);
        QVERIFY(!health().hasProblem());
        QCOMPARE(problems.size(), 1);
    }

    // A queue deleted while chosen: its status can no longer be asked.
    void queueDeleted()
    {
        addQueue(goneQueue);
        openPage(goneQueue);
        QTRY_COMPARE(health().text(), lastPoll());
        cups(u"lpadmin"_s, {u"-x"_s, goneQueue});
        QTRY_COMPARE_WITH_TIMEOUT(health().text(), lastPoll() + u" · Impresora sin conexión"_s,
                                  20000);
        QVERIFY(health().hasProblem());
    }
};

QTEST_MAIN(TestDisplayHealthCups)
#include "tst_display_health_cups.moc"
