#include "backend_endpoints.h"
#include "cups_test_case.h"
#include "cups_test_queues.h"
#include "printing/cups_printing_service.h"
#include "program_fixture.h"
#include "services/poller_service.h"
#include "state/display_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

// A display page over the real backend connection and the real CUPS service: a printing the
// backend lists as "to_print" comes out of the PDF printer once, however often it is listed.
class TestAutoPrintCups : public CupsTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void aListedTicketIsPrintedExactlyOnce()
    {
        ProgramFixture fixture;
        QVERIFY2(fixture.isReady(), qPrintable(fixture.error()));
        CupsPrintingService cups;
        cups.setJobPollInterval(50ms);

        const QByteArray ticket = CupsTestQueues::makePdf(2, u"Pedido 4242"_s);
        fixture.server->setRoute(
            BackendPaths::printings(7),
            ScriptedResponse::json(
                "{\"data\":["
                "[\"15/12/2026 10:00\",\"#4242\",\"12,50\",\"x\",\"to_print\",4242],"
                "[\"15/12/2026 09:00\",\"#4241\",\"8,00\",\"x\",\"printed\",4241]]}"));
        fixture.server->setRoute(BackendPaths::ticket(4242),
                                 ScriptedResponse::withBody(ticket, "application/pdf"));
        TestSupport::waitForTask(
            fixture.preferences.writeString(RememberedKeys::printerDisplay(7), CupsTestQueues::a4));

        PollerService poller(7, *fixture.backend, fixture.overlay);
        poller.setPollInterval(50ms);
        QSignalSpy polls(&poller, &PollerService::rowsChanged);
        auto page = std::make_unique<DisplayPageState>(7, poller, fixture.context(cups));

        QTRY_COMPARE_WITH_TIMEOUT(printedOn(CupsTestQueues::a4), 1, 60000);
        const int pollsAtPrint = int(polls.size());
        QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= pollsAtPrint + 15, 30000);
        page.reset();
        poller.dispose();

        const QStringList printed = CupsTestQueues::printedFiles(CupsTestQueues::a4);
        QCOMPARE(printed.size(), 1);
        QCOMPARE(CupsTestQueues::pageCountOf(printed.first()), 2);
        const QString text = CupsTestQueues::textOf(printed.first());
        QVERIFY(text.contains(u"Pedido 4242 page 1"_s));
        QVERIFY(text.contains(u"Pedido 4242 page 2"_s));
        QCOMPARE(fixture.requestCount(BackendPaths::ticket(4242)), 1);
        QCOMPARE(fixture.requestCount(BackendPaths::ticket(4241)), 0);
        QVERIFY(fixture.logged(LogLevel::Error, QString()).isEmpty());
    }
};

QTEST_MAIN(TestAutoPrintCups)
#include "tst_auto_print_cups.moc"
