// Tickets on roll and sheet paper on a real scheduler: the job a ticket is printed with, measured
// on what came out (the page's size, the drawn size of a word), never on the options sent.
#include "cups_test_case.h"
#include "cups_test_queues.h"
#include "tickets/ticket_pipeline.h"
#include "printing/cups_printing_service.h"
#include "printing/pdf_page_size.h"
#include "sized_pdf.h"
#include "task_wait.h"

#include <QTemporaryFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;
using TestSupport::waitForTask;

namespace {

constexpr double mm = SizedPdf::pointsPerMillimetre;
// The scheduler sizes custom pages in whole points.
constexpr double pageTolerance = 1.5;

const QSizeF ticketSize(80 * mm, 106 * mm);
const QSizeF a4Size(595.28, 841.89);
const QSizeF a4Paper(595, 842);
const QSizeF rollPaper(80 * mm, 297 * mm);
// What the test queues' A4 driver can print on: 18 to 577 points across, 36 to 806 up.
const QSizeF a4Printable(559, 770);

// The width a word takes when the document is drawn at 100 %.
double originalWordWidth(const QByteArray &pdf, const QString &word)
{
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return -1;
    const QList<QRectF> boxes = SizedPdf::wordBoxesOf(file.fileName(), word);
    return boxes.isEmpty() ? -1 : boxes.constFirst().width();
}

bool isClose(QSizeF a, QSizeF b)
{
    return qAbs(a.width() - b.width()) <= pageTolerance &&
           qAbs(a.height() - b.height()) <= pageTolerance;
}

QString describe(const QList<QSizeF> &sizes)
{
    QStringList texts;
    for (const QSizeF &size : sizes)
        texts.append(u"%1 x %2"_s.arg(size.width()).arg(size.height()));
    return texts.join(u", "_s);
}

} // namespace

class TestTicketPlacementCups : public CupsTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void ticketComesOutAtItsSize_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<double>("scale");

        const QByteArray ticket = SizedPdf::make(ticketSize, u"TICKET"_s);
        const QByteArray sheet = SizedPdf::make(a4Size, u"SHEET"_s);
        // A header past the first kilobyte: the PDF reader refuses the file, while the
        // scheduler's filter repairs it and prints it as it always did.
        const QByteArray unreadable = '%' + QByteArray(1500, 'x') + '\n' + ticket;

        QTest::newRow("80 mm ticket on the roll: a page of its own length at 100 %")
            << CupsTestQueues::ticket80 << ticket << u"TICKET"_s << true << 1 << ticketSize << 1.0;
        QTest::newRow("80 mm ticket on A4: an A4 page at 100 %")
            << CupsTestQueues::a4 << ticket << u"TICKET"_s << true << 1 << a4Paper << 1.0;
        QTest::newRow("A4 document on the roll: shrunk to the roll's width")
            << CupsTestQueues::ticket80 << sheet << u"SHEET"_s << true << 1 << rollPaper
            << rollPaper.width() / a4Size.width();
        QTest::newRow("unreadable ticket on A4: fitted to the paper as before")
            << CupsTestQueues::a4 << unreadable << u"TICKET"_s << false << 1 << a4Paper
            << qMin(a4Printable.width() / ticketSize.width(),
                    a4Printable.height() / ticketSize.height());
        QTest::newRow("two copies on the roll")
            << CupsTestQueues::ticket80 << ticket << u"TICKET"_s << true << 2 << ticketSize << 1.0;
    }
    void ticketComesOutAtItsSize()
    {
        QFETCH(QString, queue);
        QFETCH(QByteArray, document);
        QFETCH(QString, word);
        QFETCH(bool, readable);
        QFETCH(int, copies);
        QFETCH(QSizeF, page);
        QFETCH(double, scale);

        // The job as the ticket pipeline makes it for a downloaded ticket.
        const std::optional<QSizeF> pageSize = PdfPageSize::ofFirstPage(document);
        QCOMPARE(pageSize.has_value(), readable);
        DirectPrintJob job = TicketPipeline::ticketJob(queue, document, pageSize);
        job.copies = copies;
        CupsPrintingService service;
        const auto printed = waitForTask(service.directPrint(std::move(job)));
        QVERIFY2(printed.isOk(),
                 qPrintable(printed.isOk() ? QString() : printed.failure().description()));
        QVERIFY(printed.value());

        const QStringList files = CupsTestQueues::printedFiles(queue);
        QCOMPARE(files.size(), 1);
        const QList<QSizeF> pages = SizedPdf::pageSizesOf(files.constFirst());
        // Copies come out as pages of one document.
        QCOMPARE(pages.size(), copies);
        for (const QSizeF &size : pages)
            QVERIFY2(isClose(size, page), qPrintable(describe(pages)));

        const QList<QRectF> words = SizedPdf::wordBoxesOf(files.constFirst(), word);
        QCOMPARE(words.size(), copies);
        const double original = originalWordWidth(SizedPdf::make(ticketSize, word), word);
        QVERIFY(original > 0);
        for (const QRectF &box : words) {
            const double drawn = box.width() / original;
            QVERIFY2(qAbs(drawn - scale) < 0.02 * scale,
                     qPrintable(u"drawn at %1, expected %2"_s.arg(drawn).arg(scale)));
            // Inside the page: nothing was cut off.
            QVERIFY(box.left() >= 0 && box.right() <= page.width() + pageTolerance);
        }
    }
};

QTEST_GUILESS_MAIN(TestTicketPlacementCups)
#include "tst_ticket_placement_cups.moc"
