#include "printing/page_placement.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

Q_DECLARE_METATYPE(PagePlacement::PrinterPapers)
Q_DECLARE_METATYPE(PagePlacement::Rule)

namespace {

constexpr double pointsPerMillimetre = 72.0 / 25.4;

QSizeF millimetres(double width, double height)
{
    return QSizeF(width, height) * pointsPerMillimetre;
}

// A roll printer's papers: two 80 mm roll lengths, custom sizes up to 80 mm wide.
PagePlacement::PrinterPapers rollPapers()
{
    PagePlacement::PrinterPapers papers;
    const QPageSize roll297(QSizeF(80, 297), QPageSize::Millimeter, u"80 x 297"_s);
    papers.sizes = {roll297, QPageSize(QSizeF(80, 200), QPageSize::Millimeter, u"80 x 200"_s)};
    papers.defaultSize = roll297;
    papers.customSizes = true;
    papers.customMinimum = millimetres(25, 25);
    papers.customMaximum = millimetres(80, 1000);
    return papers;
}

PagePlacement::PrinterPapers sheetPapers()
{
    PagePlacement::PrinterPapers papers;
    papers.sizes = {QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter)};
    papers.defaultSize = QPageSize(QPageSize::A4);
    return papers;
}

} // namespace

class TestPagePlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesThePaper_data()
    {
        QTest::addColumn<PagePlacement::PrinterPapers>("papers");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<PagePlacement::Rule>("rule");
        QTest::addColumn<QSizeF>("paper");
        const auto own = PagePlacement::Rule::OwnSize;
        const auto fit = PagePlacement::Rule::FitToPaper;
        QTest::newRow("ticket, roll: a custom size of its own")
            << rollPapers() << millimetres(80, 120) << own << millimetres(80, 120);
        QTest::newRow("ticket, roll: a listed size")
            << rollPapers() << millimetres(80, 200) << own << millimetres(80, 200);
        QTest::newRow("narrow ticket, roll")
            << rollPapers() << millimetres(58, 90) << own << millimetres(58, 90);
        QTest::newRow("A4 document, roll: too wide, the default roll")
            << rollPapers() << millimetres(210, 297) << own << millimetres(80, 297);
        QTest::newRow("ticket, sheets: no size of its own, the default sheet")
            << sheetPapers() << millimetres(80, 120) << own << millimetres(210, 297);
        QTest::newRow("Letter document, sheets: listed")
            << sheetPapers() << QSizeF(612, 792) << own << QSizeF(612, 792);
        QTest::newRow("test page, roll: always the default paper")
            << rollPapers() << millimetres(80, 120) << fit << millimetres(80, 297);
        QTest::newRow("test page, sheets")
            << sheetPapers() << QSizeF(612, 792) << fit << millimetres(210, 297);
    }

    void choosesThePaper()
    {
        QFETCH(PagePlacement::PrinterPapers, papers);
        QFETCH(QSizeF, page);
        QFETCH(PagePlacement::Rule, rule);
        QFETCH(QSizeF, paper);
        const QSizeF chosen = PagePlacement::choosePaper(papers, page, rule).size(QPageSize::Point);
        QVERIFY2(PagePlacement::sameSize(chosen, paper),
                 qPrintable(u"%1 x %2 pt"_s.arg(chosen.width()).arg(chosen.height())));
    }

    void placesThePage_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QRectF>("printable");
        QTest::addColumn<PagePlacement::Rule>("rule");
        QTest::addColumn<QRectF>("placed");
        const auto own = PagePlacement::Rule::OwnSize;
        const auto fit = PagePlacement::Rule::FitToPaper;
        const QRectF a4(QPointF(), QSizeF(595, 842));
        QTest::newRow("ticket on its own paper: as it is")
            << QSizeF(227, 340) << QRectF(0, 0, 227, 340) << own << QRectF(0, 0, 227, 340);
        QTest::newRow("ticket on A4: 100 %, centred")
            << QSizeF(227, 340) << a4 << own << QRectF(184, 251, 227, 340);
        QTest::newRow("A4 on an 80 mm roll: shrunk to the width")
            << QSizeF(595, 842) << QRectF(0, 0, 226.77, 841.89) << own
            << QRectF(0, 260.49, 226.77, 320.91);
        QTest::newRow("ticket wider than a printable area with margins: shrunk into it")
            << QSizeF(226.77, 340) << QRectF(10, 0, 206.77, 600) << own
            << QRectF(10, 144.99, 206.77, 310.01);
        QTest::newRow("a page a rounding larger than the paper is not shrunk")
            << QSizeF(596, 842) << a4 << own << QRectF(-0.5, 0, 596, 842);
        QTest::newRow("test page on Letter: fitted by the width")
            << QSizeF(595, 842) << QRectF(0, 0, 612, 792) << fit << QRectF(26.17, 0, 559.67, 792);
        QTest::newRow("test page on larger paper: enlarged")
            << QSizeF(297.5, 421) << a4 << fit << QRectF(0, 0, 595, 842);
    }

    void placesThePage()
    {
        QFETCH(QSizeF, page);
        QFETCH(QRectF, printable);
        QFETCH(PagePlacement::Rule, rule);
        QFETCH(QRectF, placed);
        const QRectF result = PagePlacement::place(page, printable, rule);
        const auto near = [](double a, double b) { return std::abs(a - b) < 0.2; };
        QVERIFY2(near(result.x(), placed.x()) && near(result.y(), placed.y()) &&
                     near(result.width(), placed.width()) && near(result.height(), placed.height()),
                 qPrintable(u"%1, %2, %3 x %4"_s.arg(result.x())
                                .arg(result.y())
                                .arg(result.width())
                                .arg(result.height())));
    }
};

QTEST_GUILESS_MAIN(TestPagePlacement)
#include "tst_page_placement.moc"
