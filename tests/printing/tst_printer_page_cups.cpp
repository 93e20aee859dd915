#include "cups_test_case.h"
#include "cups_test_queues.h"
#include "printing/cups_printing_service.h"
#include "program_fixture.h"
#include "state/printer_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

// The printer test page over the real CUPS service: one press puts one page carrying the test
// line into the PDF printer remembered for the page.
class TestPrinterPageCups : public CupsTestCase
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<CupsPrintingService> m_cups;
    std::unique_ptr<PrinterPageState> m_page;

    // A page over CUPS with queue remembered under "printer_page", once it has been restored.
    void openPageFor(const QString &queue)
    {
        TestSupport::waitForTask(
            m_fixture->preferences.writeString(RememberedKeys::printerPage, queue));
        m_page = std::make_unique<PrinterPageState>(m_fixture->context(*m_cups));
        QTRY_VERIFY_WITH_TIMEOUT(m_page->selectedPrinter().has_value(), 20000);
        QCOMPARE(m_page->selectedPrinter()->url, queue);
    }

private Q_SLOTS:
    void init()
    {
        CupsTestCase::init();
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        m_fixture->overlay.setFadeDuration(0);
        m_cups = std::make_unique<CupsPrintingService>();
        m_cups->setJobPollInterval(50ms);
    }

    void cleanup()
    {
        m_page.reset();
        m_cups.reset();
        m_fixture.reset();
        CupsTestCase::cleanup();
    }

    void onePressPrintsOneTestPage_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::newRow("A4 paper") << CupsTestQueues::a4;
        // The service asks for a Letter page and still gets the A4 one.
        QTest::newRow("Letter paper") << CupsTestQueues::letter;
    }

    void onePressPrintsOneTestPage()
    {
        QFETCH(QString, queue);
        openPageFor(queue);

        m_page->printTestPage();
        QTRY_COMPARE_WITH_TIMEOUT(printedOn(queue), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->overlay.phase(), LoadingOverlayState::Phase::Hidden,
                                  60000);

        const QString printed = CupsTestQueues::printedFiles(queue).first();
        QCOMPARE(CupsTestQueues::pageCountOf(printed), 1);
        QCOMPARE(CupsTestQueues::textOf(printed).simplified(), u"Prueba exitosa!"_s);
        QCOMPARE(m_fixture->logLines(), QStringList());
    }

    void aQueueThatRefusesTheJobIsReported()
    {
        openPageFor(CupsTestQueues::rejecting);

        m_page->printTestPage();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->overlay.content(), LoadingOverlayState::Content::Error,
                                  60000);
        QCOMPARE(m_fixture->overlay.text(), u"No se pudo imprimir la página de prueba"_s);
        const QStringList errors = m_fixture->logged(LogLevel::Error, QString());
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(u"Connection error: "_s), qPrintable(errors.first()));
        QVERIFY(errors.first().size() > u"Connection error: "_s.size());
        QCOMPARE(printedOn(CupsTestQueues::rejecting), 0);
    }
};

QTEST_GUILESS_MAIN(TestPrinterPageCups)
#include "tst_printer_page_cups.moc"
