#include "printing/test_page_document.h"
#include "program_fixture.h"
#include "state/printer_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using TestSupport::waitForTask;

namespace {

const PrinterEntry caja{u"ipp://localhost/printers/Caja"_s, u"Caja"_s};
const PrinterEntry cocina{u"ipp://localhost/printers/Cocina"_s, u"Cocina"_s};

const PageFormat letter{QSizeF(612, 792), QMarginsF(18, 18, 18, 18)};

using Content = LoadingOverlayState::Content;

} // namespace

// The printer test page over the in-memory printing service: what a press prints, where, and
// what the operator and the log learn of it.
class TestPrinterPageState : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<PrinterPageState> m_page;
    // What the overlay showed, in order, from the first press on.
    QList<Content> m_overlayContents;

    ProgramFixture &fixture() { return *m_fixture; }

    // A page whose selector has listed caja and cocina and restored remembered, if given.
    void makePage(const std::optional<PrinterEntry> &remembered)
    {
        fixture().printing.setPrinters({caja, cocina});
        if (remembered)
            waitForTask(
                fixture().preferences.writeString(RememberedKeys::printerPage, remembered->url));
        m_page = std::make_unique<PrinterPageState>(fixture().context());
        QTRY_COMPARE(m_page->printerDropdown()->labels().size(), 3);
        QCOMPARE(m_page->selectedPrinter(), remembered);
        m_overlayContents.clear();
        QObject::connect(&fixture().overlay, &LoadingOverlayState::contentChanged,
                         &fixture().overlay,
                         [this] { m_overlayContents.append(fixture().overlay.content()); });
    }

    [[nodiscard]] int jobCount() const { return int(m_fixture->printing.receivedJobs().size()); }

    [[nodiscard]] bool overlayHidden() const
    {
        return m_fixture->overlay.phase() == LoadingOverlayState::Phase::Hidden;
    }

    [[nodiscard]] static QByteArray testPage()
    {
        const auto written = TestPageDocument::write();
        return written.isOk() ? written.value() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        // Fades end at once, so that a test sees the overlay hidden without waiting.
        fixture().overlay.setFadeDuration(0);
    }

    void cleanup()
    {
        m_page.reset();
        m_fixture.reset();
    }

    void generatePdfYieldsTheTestPage()
    {
        makePage(std::nullopt);
        const auto document = waitForTask(m_page->generatePdf());
        QVERIFY(document.isOk());
        QVERIFY(document.value().startsWith("%PDF-"));
        QCOMPARE(document.value(), testPage());
    }

    void aPressPrintsTheTestPageOnTheChosenPrinter_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::newRow("printer remembered under printer_page") << true;
        QTest::newRow("printer chosen by hand") << false;
    }

    void aPressPrintsTheTestPageOnTheChosenPrinter()
    {
        QFETCH(bool, remembered);
        makePage(remembered ? std::optional(cocina) : std::nullopt);
        if (!remembered) {
            m_page->printerDropdown()->choose(2);
            QCOMPARE(m_page->selectedPrinter(), std::optional(cocina));
        }

        m_page->printTestPage();
        QTRY_COMPARE(jobCount(), 1);
        QTRY_VERIFY(overlayHidden());

        const MemoryPrintingService::ReceivedJob &received =
            fixture().printing.receivedJobs().first();
        const DirectPrintJob &job = received.job;
        QCOMPARE(job.printerUrl, cocina.url);
        QCOMPARE(job.jobName, u"Document"_s);
        QVERIFY(qAbs(job.pageFormat.size.width() - 595.2756) < 0.0001);
        QVERIFY(qAbs(job.pageFormat.size.height() - 841.8898) < 0.0001);
        QCOMPARE(job.pageFormat.margins, QMarginsF(1, 1, 1, 1) * (2.0 * 72.0 / 2.54));
        QVERIFY(job.dynamicLayout);
        QVERIFY(!job.usePrinterSettings);
        QCOMPARE(job.outputType, DirectPrintJob::OutputType::Generic);
        QVERIFY(!job.forceCustomPrintPaperSize);
        QCOMPARE(received.documents, QList<QByteArray>{testPage()});

        // The spinner while the press runs, then nothing: no toast after a print.
        QCOMPARE(m_overlayContents, QList<Content>({Content::Busy, Content::None}));
        QCOMPARE(fixture().logLines(), QStringList());
    }

    void everyRequestOfTheServiceGetsTheA4PageWrittenAnew()
    {
        makePage(caja);
        fixture().printing.setPaperFormat(letter);
        int written = 0;
        m_page->setDocumentSource([&written]() {
            ++written;
            return TestPageDocument::generate();
        });

        m_page->printTestPage();
        QTRY_COMPARE(jobCount(), 1);
        const MemoryPrintingService::ReceivedJob &received =
            fixture().printing.receivedJobs().first();
        QCOMPARE(received.askedFormats,
                 QList<PageFormat>({TestPageDocument::pageFormat(), letter}));
        QCOMPARE(received.documents, QList<QByteArray>({testPage(), testPage()}));
        // Once for the press and once for each request of the service.
        QCOMPARE(written, 3);
    }

    void withoutAPrinterNothingIsPrinted_data()
    {
        QTest::addColumn<bool>("noneChosen");
        QTest::newRow("no printer remembered") << false;
        QTest::newRow("Ninguna chosen") << true;
    }

    void withoutAPrinterNothingIsPrinted()
    {
        QFETCH(bool, noneChosen);
        makePage(noneChosen ? std::optional(caja) : std::nullopt);
        if (noneChosen) {
            m_page->printerDropdown()->choose(0);
            QCOMPARE(m_page->selectedPrinter(), std::nullopt);
        }
        int written = 0;
        m_page->setDocumentSource([&written]() {
            ++written;
            return TestPageDocument::generate();
        });

        m_page->printTestPage();
        QTRY_VERIFY(overlayHidden());
        QCOMPARE(written, 1);
        QCOMPARE(jobCount(), 0);
        QCOMPARE(m_overlayContents, QList<Content>({Content::Busy, Content::None}));
        QCOMPARE(fixture().logLines(), QStringList());
    }

    void aFailedPressIsLoggedAndShownAsAToast_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("loggedError");
        QTest::newRow("the printing service refuses the job")
            << u"creation"_s << u"Connection error: printer-state-message: media jam"_s;
        QTest::newRow("the document cannot be sent")
            << u"sending"_s << u"Connection error: client-error-document-format-error"_s;
        QTest::newRow("the document cannot be built")
            << u"document"_s << u"Connection error: the test page could not be written"_s;
    }

    void aFailedPressIsLoggedAndShownAsAToast()
    {
        QFETCH(QString, failing);
        QFETCH(QString, loggedError);
        makePage(caja);
        if (failing == u"document") {
            m_page->setDocumentSource([]() -> QCoro::Task<Result<QByteArray, PrintFailure>> {
                co_return PrintFailure(u"the test page could not be written"_s);
            });
        } else if (failing == u"creation") {
            fixture().printing.setOutcome(PrintFailure(u"printer-state-message: media jam"_s));
        } else {
            fixture().printing.setSendFailure(u"client-error-document-format-error"_s);
        }

        m_page->printTestPage();
        QTRY_COMPARE(fixture().overlay.content(), Content::Error);
        QCOMPARE(fixture().overlay.text(), u"No se pudo imprimir la página de prueba"_s);
        // The toast takes the spinner's place; the overlay is not dismissed before it.
        QCOMPARE(m_overlayContents, QList<Content>({Content::Busy, Content::Error}));
        QCOMPARE(fixture().logged(LogLevel::Error, QString()), QStringList{loggedError});
        // No document reached the printer; a job made without its whole document is cancelled.
        QCOMPARE(jobCount(), 0);
        QCOMPARE(fixture().printing.cancelledJobs().size(), failing == u"sending" ? 1 : 0);
    }

    void aPressOutlivesItsPage()
    {
        makePage(caja);
        fixture().printing.setPrintsHeld(true);
        QSignalSpy received(&fixture().printing, &MemoryPrintingService::jobReceived);
        m_page->printTestPage();
        // The worker may have written the page before the press first waits for it.
        QTRY_COMPARE(received.size(), 1);
        // The operator switched to the displays screen meanwhile.
        m_page.reset();
        QVERIFY(!overlayHidden());

        fixture().printing.releasePrints();
        QTRY_VERIFY(overlayHidden());
        QCOMPARE(jobCount(), 1);
        QCOMPARE(fixture().printing.receivedJobs().first().job.printerUrl, caja.url);
        QCOMPARE(fixture().logLines(), QStringList());
    }

    void twoPressesPrintTwice()
    {
        makePage(caja);
        fixture().printing.setPrintsHeld(true);
        QSignalSpy received(&fixture().printing, &MemoryPrintingService::jobReceived);
        m_page->printTestPage();
        m_page->printTestPage();
        QTRY_COMPARE(received.size(), 2);
        QSignalSpy ended(&fixture().printing, &MemoryPrintingService::jobEnded);
        fixture().printing.releasePrints();
        QTRY_COMPARE(ended.size(), 2);
        QTRY_VERIFY(overlayHidden());
        QCOMPARE(jobCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestPrinterPageState)
#include "tst_printer_page_state.moc"
