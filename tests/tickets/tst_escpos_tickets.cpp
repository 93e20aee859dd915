#include "tickets/ticket_pipeline.h"

#include "printing/escpos/escpos_printing_service.h"
#include "printing/memory_printing_service.h"
#include "printing/printing_router.h"

#include "fake_escpos_printer.h"
#include "log_capture.h"
#include "scripted_tickets.h"
#include "sized_pdf.h"
#include "task_wait.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

constexpr qint64 displayId = 4;
constexpr qint64 printingId = 77;

PrintingRow toPrint()
{
    PrintingRow row;
    row.id = printingId;
    row.order = u"#77"_s;
    row.status = u"to_print"_s;
    return row;
}

// An 80 x 60 mm ticket, black from top to bottom on its left 20 mm: an image that came out
// whole is black down to its last row.
QByteArray ticket()
{
    constexpr double mm = SizedPdf::pointsPerMillimetre;
    return SizedPdf::drawn(QSizeF(80 * mm, 60 * mm),
                           "0 g 0 0 " + QByteArray::number(20 * mm, 'f', 3) + ' ' +
                               QByteArray::number(60 * mm, 'f', 3) + " re f");
}

} // namespace

// Tickets on a network receipt printer through the pipeline and the router, the printer a fake
// one on loopback: a ticket the printer cannot take now waits and comes out exactly once when it
// can, whole.
class TestEscPosTickets : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<FakeEscPosPrinter> m_printer;
    std::unique_ptr<MemoryPrintingService> m_system;
    std::unique_ptr<EscPosPrintingService> m_receipts;
    std::unique_ptr<PrintingRouter> m_router;
    std::unique_ptr<ScriptedTickets> m_tickets;

    [[nodiscard]] std::unique_ptr<TicketPipeline> startProgram()
    {
        auto pipeline = std::make_unique<TicketPipeline>(m_tickets->download(), *m_router);
        TicketPipeline::Timings timings;
        timings.retryDelays = {30ms};
        timings.watch.fastInterval = 10ms;
        timings.watch.slowInterval = 10ms;
        pipeline->setTimings(timings);
        pipeline->open(m_folder->filePath(u"print_journal.sqlite"_s));
        pipeline->setDisplayPrinter(displayId, m_printer->url());
        return pipeline;
    }

    [[nodiscard]] static std::optional<PrintRecord> recordOf(TicketPipeline &pipeline)
    {
        const QList<PrintRecord> records = TestSupport::waitForTask(pipeline.records());
        for (const PrintRecord &record : records) {
            if (record.printingId == printingId)
                return record;
        }
        return std::nullopt;
    }

    [[nodiscard]] int retriesLogged() const
    {
        return int(m_log->logged(LogLevel::Error, u"is tried again in"_s).size());
    }

    // The one image that came out is the whole ticket: 576 dots, black on the left to the end.
    void verifyOneWholeTicket(TicketPipeline &pipeline)
    {
        QTRY_COMPARE(recordOf(pipeline)->state, PrintRecord::State::Printed);
        QCOMPARE(m_printer->cuts().size(), 1);
        const QImage &image = m_printer->cuts().constFirst().image;
        QCOMPARE(image.width(), 576);
        const int inked = image.height() - 24;
        QVERIFY2(std::abs(inked - 60 * 576 / 80.0) <= 2, qPrintable(QString::number(inked)));
        QVERIFY(image.constScanLine(inked - 1)[0] & 0x80);
    }

private Q_SLOTS:
    void init()
    {
        m_log = std::make_unique<LogCapture>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_printer = std::make_unique<FakeEscPosPrinter>();
        QVERIFY(m_printer->listen());
        m_system = std::make_unique<MemoryPrintingService>();
        m_receipts = std::make_unique<EscPosPrintingService>(nullptr);
        m_router = std::make_unique<PrintingRouter>(*m_system, *m_receipts);
        m_tickets = std::make_unique<ScriptedTickets>();
        m_tickets->serve(printingId, ticket());
    }

    void cleanup()
    {
        m_tickets.reset();
        m_router.reset();
        m_receipts.reset();
        m_system.reset();
        m_printer.reset();
        m_folder.reset();
        m_log.reset();
    }

    void aTicketPrintsOnce()
    {
        auto pipeline = startProgram();
        QVERIFY(pipeline->requestAutomatic(displayId, toPrint()));
        verifyOneWholeTicket(*pipeline);
        QCOMPARE(m_system->receivedJobs().size(), 0);
        QCOMPARE(retriesLogged(), 0);
    }

    void waitsForThePrinter_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("logged");
        QTest::newRow("refused connection") << u"refused"_s << u"cannot be reached"_s;
        QTest::newRow("paper end") << u"paper end"_s << u"is out of paper"_s;
        QTest::newRow("cover open") << u"cover open"_s << u"has its cover open"_s;
        QTest::newRow("paper runs out during the ticket")
            << u"runs out"_s << u"was aborted by printer escpos://"_s;
    }

    // The printer cannot take the ticket: the try fails, logged, and is tried again until the
    // printer can; then the ticket comes out once, whole.
    void waitsForThePrinter()
    {
        QFETCH(QString, problem);
        QFETCH(QString, logged);
        if (problem == u"refused")
            m_printer->refuse();
        m_printer->setPaperEnd(problem == u"paper end");
        m_printer->setCoverOpen(problem == u"cover open");
        if (problem == u"runs out")
            m_printer->setPaperRunsOutAfter(3000);

        auto pipeline = startProgram();
        QVERIFY(pipeline->requestAutomatic(displayId, toPrint()));
        QTRY_VERIFY(retriesLogged() >= 2);
        QVERIFY2(!m_log->logged(LogLevel::Error, logged).isEmpty(),
                 qPrintable(m_log->logged(LogLevel::Error, u""_s).join(u'\n')));
        QCOMPARE(m_printer->cuts().size(), 0);
        QVERIFY(recordOf(*pipeline)->state != PrintRecord::State::Printed);

        if (problem == u"refused")
            QVERIFY(m_printer->listen());
        m_printer->setPaperEnd(false);
        m_printer->setCoverOpen(false);
        verifyOneWholeTicket(*pipeline);
    }

    // A ticket waiting for paper when the program stops prints once after the restart.
    void aRestartWhileWaitingForPaper()
    {
        m_printer->setPaperEnd(true);
        {
            auto pipeline = startProgram();
            QVERIFY(pipeline->requestAutomatic(displayId, toPrint()));
            QTRY_VERIFY(retriesLogged() >= 1);
        }
        m_receipts = std::make_unique<EscPosPrintingService>(nullptr);
        m_router = std::make_unique<PrintingRouter>(*m_system, *m_receipts);
        m_printer->setPaperEnd(false);
        auto pipeline = startProgram();
        verifyOneWholeTicket(*pipeline);
    }
};

QTEST_MAIN(TestEscPosTickets)
#include "tst_escpos_tickets.moc"
