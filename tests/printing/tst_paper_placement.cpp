// Where a document goes on a printer's paper, from its page size and the sizes the printer takes.
#include "printing/paper_placement.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

constexpr double mm = 72.0 / 25.4;

// A receipt driver: three roll lengths, and any length from 2 cm to 3 m on 58 to 80 mm rolls.
MediaSizes rollSizes()
{
    return MediaSizes{{{"custom_80x297mm_80x297mm", 8000, 29700},
                       {"custom_80x200mm_80x200mm", 8000, 20000},
                       {"custom_58x297mm_58x297mm", 5800, 29700}},
                      {{5800, 8000, 2000, 300000}}};
}

// An office printer: named sheets only.
MediaSizes sheetSizes()
{
    return MediaSizes{{{"na_letter_8.5x11in", 21590, 27940}, {"iso_a4_210x297mm", 21000, 29700}},
                      {}};
}

PageFormat paper(double widthMm, double lengthMm)
{
    return PageFormat{QSizeF(widthMm * mm, lengthMm * mm), QMarginsF()};
}

} // namespace

Q_DECLARE_METATYPE(MediaSizes)
Q_DECLARE_METATYPE(std::optional<QSizeF>)
Q_DECLARE_METATYPE(std::optional<PageFormat>)

class TestPaperPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void places_data()
    {
        QTest::addColumn<std::optional<QSizeF>>("document");
        QTest::addColumn<MediaSizes>("sizes");
        QTest::addColumn<std::optional<PageFormat>>("defaultPaper");
        QTest::addColumn<QByteArray>("media");
        QTest::addColumn<bool>("scaleToFit");

        const std::optional<PageFormat> roll = paper(80, 297);
        const std::optional<PageFormat> a4 = paper(210, 297);
        const std::optional<QSizeF> ticket = QSizeF(80 * mm, 106 * mm);

        QTest::newRow("ticket on a roll: its own length, at 100 %")
            << ticket << rollSizes() << roll << QByteArray("custom_80x106mm_80x106mm") << false;
        QTest::newRow("a listed roll length is asked for by its name")
            << std::optional(QSizeF(80 * mm, 200 * mm)) << rollSizes() << roll
            << QByteArray("custom_80x200mm_80x200mm") << false;
        QTest::newRow("a narrower ticket within the range")
            << std::optional(QSizeF(72 * mm, 150.5 * mm)) << rollSizes() << roll
            << QByteArray("custom_72x150.5mm_72x150.5mm") << false;
        QTest::newRow("longer than the longest roll page: shrunk onto the default")
            << std::optional(QSizeF(80 * mm, 3100 * mm)) << rollSizes() << roll << QByteArray()
            << true;
        QTest::newRow("A4 on a roll: shrunk to the roll's width")
            << std::optional(QSizeF(210 * mm, 297 * mm)) << rollSizes() << roll << QByteArray()
            << true;
        QTest::newRow("ticket on A4: at 100 % on the sheet")
            << ticket << sheetSizes() << a4 << QByteArray() << false;
        QTest::newRow("A4 on A4: its named size at 100 %")
            << std::optional(QSizeF(595.28, 841.89)) << sheetSizes() << a4
            << QByteArray("iso_a4_210x297mm") << false;
        QTest::newRow("a sheet larger than the paper is shrunk")
            << std::optional(QSizeF(297 * mm, 420 * mm)) << sheetSizes() << a4 << QByteArray()
            << true;
        QTest::newRow("wider than the paper only: shrunk")
            << std::optional(QSizeF(230 * mm, 100 * mm)) << sheetSizes() << a4 << QByteArray()
            << true;
        QTest::newRow("no default paper named: fitted as before")
            << ticket << sheetSizes() << std::optional<PageFormat>() << QByteArray() << true;
        QTest::newRow("a document of no known size: fitted")
            << std::optional<QSizeF>() << rollSizes() << roll << QByteArray() << true;
    }
    void places()
    {
        QFETCH(std::optional<QSizeF>, document);
        QFETCH(MediaSizes, sizes);
        QFETCH(std::optional<PageFormat>, defaultPaper);
        QFETCH(QByteArray, media);
        QFETCH(bool, scaleToFit);

        const PaperPlacement placement = PaperPlacement::forDocument(document, sizes, defaultPaper);
        QCOMPARE(placement.media, media);
        QCOMPARE(placement.scaleToFit, scaleToFit);
    }
};

QTEST_GUILESS_MAIN(TestPaperPlacement)
#include "tst_paper_placement.moc"
