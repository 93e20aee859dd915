// The first page's size of a PDF read with Qt PDF, also on a worker thread of an application
// without a window system.
#include "printing/pdf_page_size.h"

#include "sized_pdf.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

constexpr double mm = SizedPdf::pointsPerMillimetre;

QByteArray ticket80x106()
{
    return SizedPdf::make(QSizeF(80 * mm, 106 * mm), u"TICKET"_s);
}

} // namespace

class TestPdfPageSize : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheFirstPage_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QSizeF>("expected");

        QTest::newRow("80 x 106 mm ticket") << ticket80x106() << QSizeF(80 * mm, 106 * mm);
        QTest::newRow("A4 sheet") << SizedPdf::make(QSizeF(595.28, 841.89), u"SHEET"_s)
                                  << QSizeF(595.28, 841.89);
        QTest::newRow("three pages: the first")
            << SizedPdf::make(QSizeF(80 * mm, 300), u"A"_s, 3) << QSizeF(80 * mm, 300);
        // A page shown turned a quarter is as wide as its box is high.
        QTest::newRow("rotated 90 degrees")
            << SizedPdf::make(QSizeF(80 * mm, 106 * mm), u"T"_s, 1, 90)
            << QSizeF(106 * mm, 80 * mm);
    }
    void readsTheFirstPage()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(QSizeF, expected);
        const std::optional<QSizeF> size = PdfPageSize::ofFirstPage(pdf);
        QVERIFY(size);
        QVERIFY2(qAbs(size->width() - expected.width()) < 0.01 &&
                     qAbs(size->height() - expected.height()) < 0.01,
                 qPrintable(u"%1 x %2"_s.arg(size->width()).arg(size->height())));
    }

    void noSizeForWhatIsNotAReadablePdf_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray ticket = ticket80x106();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("an HTML error page")
            << QByteArray("<html><body>502 Bad Gateway</body></html>");
        QTest::newRow("the first 40 bytes of a PDF") << ticket.left(40);
        QTest::newRow("no page") << QByteArray(
            "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
            "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
            "trailer\n<< /Root 1 0 R >>\n%%EOF\n");
    }
    void noSizeForWhatIsNotAReadablePdf()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(PdfPageSize::ofFirstPage(bytes), std::nullopt);
    }

    void readsOnAWorkerThread()
    {
        // The ticket pipeline reads tickets on the thread pool, several at a time.
        QList<QFuture<std::optional<QSizeF>>> readings;
        for (int i = 0; i < 8; ++i)
            readings.append(QtConcurrent::run(&PdfPageSize::ofFirstPage, ticket80x106()));
        for (auto &reading : readings) {
            const std::optional<QSizeF> size = reading.result();
            QVERIFY(size);
            QVERIFY(qAbs(size->height() - 106 * mm) < 0.01);
        }
    }
};

QTEST_GUILESS_MAIN(TestPdfPageSize)
#include "tst_pdf_page_size.moc"
