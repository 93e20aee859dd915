#include "cups_test_case.h"
#include "cups_test_queues.h"
#include "printing/pdf_printer_renderer.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

Q_DECLARE_METATYPE(PagePlacement::Rule)

namespace {

constexpr double millimetresPerPoint = 25.4 / 72.0;
// The resolution the documents are looked at with: a pixel is 0.17 mm.
constexpr int viewDpi = 150;

// A document of pageCount pages of the given size in millimetres, each holding one word in
// 28 pt Helvetica and nothing else, so that the ink on a page is the word.
QByteArray documentOf(QSizeF millimetres, int pageCount = 1)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"document.pdf"_s);
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(millimetres, QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF());
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font(u"Helvetica"_s);
        font.setPointSizeF(28);
        painter.setFont(font);
        for (int page = 0; page < pageCount; ++page) {
            if (page > 0)
                writer.newPage();
            painter.drawText(QPointF(20, 60), u"TOTAL"_s);
        }
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The size of a PDF's first page in millimetres, as pdfinfo reads it.
QSizeF pageSizeOf(const QString &pdfPath)
{
    QProcess info;
    info.start(u"pdfinfo"_s, {pdfPath});
    info.waitForFinished(30000);
    const auto match = QRegularExpression(u"Page size:\\s+([\\d.]+) x ([\\d.]+) pts"_s)
                           .match(QString::fromUtf8(info.readAllStandardOutput()));
    if (!match.hasMatch())
        return {};
    return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) * millimetresPerPoint;
}

// The bounding box of the ink on a PDF's first page in millimetres, as a person sees the page:
// rendered by poppler, dark pixels only.
QRectF inkOf(const QString &pdfPath)
{
    QTemporaryDir folder;
    const QString base = folder.filePath(u"page"_s);
    QProcess render;
    render.start(u"pdftoppm"_s, {u"-r"_s, QString::number(viewDpi), u"-gray"_s, u"-singlefile"_s,
                                 u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdfPath, base});
    render.waitForFinished(60000);
    const QImage image(base + u".pgm"_s);
    if (image.isNull())
        return {};
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    const double millimetresPerPixel = 25.4 / viewDpi;
    return QRectF(QPointF(left, top) * millimetresPerPixel,
                  QSizeF(right - left + 1, bottom - top + 1) * millimetresPerPixel);
}

QString savedAs(const QTemporaryDir &folder, const QByteArray &pdf)
{
    const QString path = folder.filePath(u"source.pdf"_s);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf);
    return path;
}

// What a step's failure says, or nothing when it succeeded.
QString failureOf(const Result<bool, PrintFailure> &step)
{
    return step.isOk() ? QString() : step.failure().description();
}

int pageCountOf(const QString &pdfPath)
{
    return CupsTestQueues::pageCountOf(pdfPath);
}

} // namespace

// Documents rendered with Qt PDF onto a QPrinter of a real scheduler's queue (Qt's print support
// hands them to the private CUPS of tools/with-cups), measured in the PDF that comes out.
class TestPdfPrinterRendererCups : public CupsTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        CupsTestCase::initTestCase();
        // Qt's print support must see the private scheduler's queues, not the system's.
        QVERIFY(QPrinterInfo::availablePrinterNames().contains(CupsTestQueues::ticket80));
    }

    void placesTheDocumentOnThePaper_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<PagePlacement::Rule>("rule");
        QTest::addColumn<QSizeF>("document");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSizeF>("paper");
        QTest::addColumn<double>("scale");
        const auto own = PagePlacement::Rule::OwnSize;
        const auto fit = PagePlacement::Rule::FitToPaper;
        const QSizeF ticket(80, 120);
        const QSizeF a4(210, 297);
        // The sheet queues' driver keeps 18 pt at the sides and 36 pt at the top and bottom
        // unprinted (A4: 559 x 770 pt printable, Letter: 576 x 720 pt); roll paper is printable
        // to its edges.
        QTest::newRow("ticket on roll paper: its own length, 100 %")
            << CupsTestQueues::ticket80 << own << ticket << 1 << ticket << 1.0;
        QTest::newRow("ticket on A4 sheets: A4, 100 %")
            << CupsTestQueues::a4 << own << ticket << 1 << a4 << 1.0;
        QTest::newRow("two-page ticket on roll paper")
            << CupsTestQueues::ticket80 << own << ticket << 2 << ticket << 1.0;
        QTest::newRow("A4 document on roll paper: shrunk to 80 mm")
            << CupsTestQueues::ticket80 << own << a4 << 1 << QSizeF(80, 297) << 80.0 / 210.0;
        QTest::newRow("test page on A4 sheets: fitted to the printable area")
            << CupsTestQueues::a4 << fit << a4 << 1 << a4 << 770.0 / 842.0;
        QTest::newRow("test page on Letter sheets: fitted to the printable area")
            << CupsTestQueues::letter << fit << a4 << 1 << QSizeF(215.9, 279.4) << 720.0 / 842.0;
        QTest::newRow("test page on roll paper: fitted to the default roll")
            << CupsTestQueues::ticket80 << fit << a4 << 1 << QSizeF(80, 297) << 80.0 / 210.0;
    }

    void placesTheDocumentOnThePaper()
    {
        QFETCH(QString, queue);
        QFETCH(PagePlacement::Rule, rule);
        QFETCH(QSizeF, document);
        QFETCH(int, pages);
        QFETCH(QSizeF, paper);
        QFETCH(double, scale);

        const QByteArray pdf = documentOf(document, pages);
        QVERIFY(!pdf.isEmpty());
        {
            QPrinter printer(QPrinterInfo::printerInfo(queue), QPrinter::HighResolution);
            printer.setDocName(u"Document"_s);
            PdfPrinterRenderer renderer(printer, rule);
            const auto loaded = renderer.load(pdf);
            QVERIFY2(loaded.isOk(), qPrintable(failureOf(loaded)));
            const auto begun = renderer.begin();
            QVERIFY2(begun.isOk(), qPrintable(failureOf(begun)));
            const auto rendered = renderer.renderPages();
            QVERIFY2(rendered.isOk(), qPrintable(failureOf(rendered)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(printedOn(queue), 1, 60000);
        const QString output = CupsTestQueues::printedFiles(queue).constFirst();

        const QSizeF outputPaper = pageSizeOf(output);
        QVERIFY2(
            std::abs(outputPaper.width() - paper.width()) < 1.0 &&
                std::abs(outputPaper.height() - paper.height()) < 1.0,
            qPrintable(
                u"the page is %1 x %2 mm"_s.arg(outputPaper.width()).arg(outputPaper.height())));
        QCOMPARE(pageCountOf(output), pages);

        QTemporaryDir folder;
        const QRectF sourceWord = inkOf(savedAs(folder, pdf));
        const QRectF printedWord = inkOf(output);
        QVERIFY(!sourceWord.isEmpty());
        QVERIFY(!printedWord.isEmpty());
        qInfo("page %.1f x %.1f mm; word %.2f x %.2f mm, the source's %.2f x %.2f mm",
              outputPaper.width(), outputPaper.height(), printedWord.width(), printedWord.height(),
              sourceWord.width(), sourceWord.height());
        // The word as drawn, measured on both: its size follows the scale to within a pixel or
        // two of the rendering.
        const double tolerance = 0.5 + 0.02 * sourceWord.width() * scale;
        QVERIFY2(
            std::abs(printedWord.width() - sourceWord.width() * scale) < tolerance &&
                std::abs(printedWord.height() - sourceWord.height() * scale) < tolerance,
            qPrintable(u"the word is %1 x %2 mm, the source's %3 x %4 mm"_s.arg(printedWord.width())
                           .arg(printedWord.height())
                           .arg(sourceWord.width())
                           .arg(sourceWord.height())));
    }

    void aDocumentThatIsNotAPdfIsRefused()
    {
        QPrinter printer(QPrinterInfo::printerInfo(CupsTestQueues::a4), QPrinter::HighResolution);
        PdfPrinterRenderer renderer(printer, PagePlacement::Rule::OwnSize);
        const auto loaded = renderer.load("<html><body>Not found</body></html>");
        QVERIFY(!loaded.isOk());
        QCOMPARE(loaded.failure().description(), u"the document is not a readable PDF"_s);
    }
};

QTEST_MAIN(TestPdfPrinterRendererCups)
#include "tst_pdf_printer_renderer_cups.moc"
