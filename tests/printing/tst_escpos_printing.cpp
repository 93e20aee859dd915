#include "printing/escpos/escpos_commands.h"
#include "printing/escpos/escpos_printing_service.h"
#include "printing/job_watch.h"
#include "printing/test_page_document.h"

#include "fake_escpos_printer.h"
#include "sized_pdf.h"
#include "task_wait.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

constexpr double mm = SizedPdf::pointsPerMillimetre;
constexpr double dotsPerMm = 203.0 / 25.4;

// A ticket page widthMm wide and 40 mm tall: a black bar 6 mm tall from barLeftMm, barWidthMm
// wide, 5 mm under the top, and the word "TOTAL" in 24-point Helvetica 20 mm under the top.
QByteArray barTicket(double widthMm, double barLeftMm, double barWidthMm)
{
    const double height = 40 * mm;
    const QByteArray content = "0 g " + QByteArray::number(barLeftMm * mm, 'f', 3) + ' ' +
                               QByteArray::number(height - 11 * mm, 'f', 3) + ' ' +
                               QByteArray::number(barWidthMm * mm, 'f', 3) + ' ' +
                               QByteArray::number(6 * mm, 'f', 3) + " re f BT /F1 24 Tf " +
                               QByteArray::number(barLeftMm * mm, 'f', 3) + ' ' +
                               QByteArray::number(height - 28 * mm, 'f', 3) + " Td (TOTAL) Tj ET";
    return SizedPdf::drawn(QSizeF(widthMm * mm, height), content);
}

bool dark(const QImage &image, int x, int y)
{
    return image.constScanLine(y)[x / 8] & (0x80 >> (x % 8));
}

// The first and last dark column of a row; (-1, -1) when the row is blank.
std::pair<int, int> darkSpan(const QImage &image, int y)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (dark(image, x, y)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

// Dark dots with no dark neighbour: what dithering leaves on grey and on the edges of text.
int lonelyDots(const QImage &image)
{
    int lonely = 0;
    for (int y = 1; y + 1 < image.height(); ++y) {
        for (int x = 1; x + 1 < image.width(); ++x) {
            if (dark(image, x, y) && !dark(image, x - 1, y) && !dark(image, x + 1, y) &&
                !dark(image, x, y - 1) && !dark(image, x, y + 1))
                ++lonely;
        }
    }
    return lonely;
}

DirectPrintJob ticketJob(const QString &url, const QByteArray &pdf, int copies = 1)
{
    DirectPrintJob job;
    job.printerUrl = url;
    job.jobName = u"ticket"_s;
    job.producer = DirectPrintJob::fixedDocument(pdf);
    job.copies = copies;
    return job;
}

} // namespace

// The receipt printers' service against a fake printer on loopback that decodes what it
// receives: the images are measured as a person would look at the paper.
class TestEscPosPrinting : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeEscPosPrinter> m_printer;
    std::unique_ptr<EscPosPrintingService> m_service;

    Result<void, PrintFailure> print(const QString &url, const QByteArray &pdf, int copies,
                                     int *jobId = nullptr)
    {
        const Result<int, PrintFailure> created =
            TestSupport::waitForTask(m_service->createJob(ticketJob(url, pdf, copies)));
        if (!created)
            return created.failure();
        if (jobId)
            *jobId = created.value();
        return TestSupport::waitForTask(m_service->sendDocument(created.value()));
    }

    JobStatus statusOf(int jobId)
    {
        const Result<JobStatus, PrintFailure> status =
            TestSupport::waitForTask(m_service->jobStatus(jobId));
        return status ? status.value() : JobStatus{};
    }

private Q_SLOTS:
    void init()
    {
        m_printer = std::make_unique<FakeEscPosPrinter>();
        QVERIFY(m_printer->listen());
        m_service = std::make_unique<EscPosPrintingService>(nullptr);
        EscPosPrintingService::Timings timings;
        timings.jobLimit = 5s;
        m_service->setTimings(timings);
    }

    void cleanup()
    {
        m_service.reset();
        m_printer.reset();
    }

    void ticketsOnPaper_data()
    {
        QTest::addColumn<double>("pageMm");
        QTest::addColumn<int>("paperDots");
        QTest::addColumn<double>("barLeftMm");
        QTest::addColumn<double>("barWidthMm");
        // The page's scale on the paper and its left edge there, in dots.
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("pageLeft");

        QTest::newRow("80 mm ticket on 80 mm paper: shrunk to 72 mm")
            << 80.0 << 576 << 10.0 << 40.0 << 576 / (80 * dotsPerMm) << 0.0;
        QTest::newRow("72 mm ticket on 80 mm paper: its own size")
            << 72.0 << 576 << 5.0 << 50.0 << 1.0 << (576 - 72 * dotsPerMm) / 2;
        QTest::newRow("58 mm ticket on 80 mm paper: its own size, centred")
            << 58.0 << 576 << 10.0 << 30.0 << 1.0 << std::floor((576 - 58 * dotsPerMm) / 2);
        QTest::newRow("58 mm ticket on 58 mm paper: shrunk to 48 mm")
            << 58.0 << 384 << 10.0 << 30.0 << 384 / (58 * dotsPerMm) << 0.0;
        QTest::newRow("A4 page on 80 mm paper: shrunk")
            << 210.0 << 576 << 20.0 << 100.0 << 576 / (210 * dotsPerMm) << 0.0;
    }

    // One image as wide as the paper's printable dots, the bar where the page puts it at the
    // page's scale, in solid black with clean edges, the word under it dark where it is drawn.
    void ticketsOnPaper()
    {
        QFETCH(double, pageMm);
        QFETCH(int, paperDots);
        QFETCH(double, barLeftMm);
        QFETCH(double, barWidthMm);
        QFETCH(double, scale);
        QFETCH(double, pageLeft);

        QVERIFY(print(m_printer->url(paperDots), barTicket(pageMm, barLeftMm, barWidthMm), 1));
        QTRY_COMPARE(m_printer->cuts().size(), 1);
        const EscPosDecoder::Cut cut = m_printer->cuts().constFirst();
        QVERIFY(cut.partial);
        const QImage &image = cut.image;
        QCOMPARE(image.width(), paperDots);

        // The bar's middle row.
        const int barRow = int((5 + 3) * dotsPerMm * scale);
        const auto [first, last] = darkSpan(image, barRow);
        const double expectedLeft = pageLeft + barLeftMm * dotsPerMm * scale;
        const double expectedWidth = barWidthMm * dotsPerMm * scale;
        QVERIFY2(std::abs(first - expectedLeft) <= 2,
                 qPrintable(u"bar from %1, expected %2"_s.arg(first).arg(expectedLeft)));
        QVERIFY2(
            std::abs(last - first + 1 - expectedWidth) <= 2,
            qPrintable(u"bar %1 wide, expected %2"_s.arg(last - first + 1).arg(expectedWidth)));
        // Solid inside, white above.
        for (int y = int(6 * dotsPerMm * scale); y < int(10 * dotsPerMm * scale); ++y) {
            for (int x = first + 2; x < last - 1; ++x)
                QVERIFY2(dark(image, x, y), qPrintable(u"white dot at %1,%2"_s.arg(x).arg(y)));
        }
        for (int y = 0; y < int(4 * dotsPerMm * scale); ++y)
            QCOMPARE(darkSpan(image, y).first, -1);

        // The word: dark rows from its cap height to its baseline, 28 mm under the top; the blank
        // rows under it are trimmed.
        int wordTop = -1;
        for (int y = int(12 * dotsPerMm * scale); y < image.height() && wordTop < 0; ++y) {
            if (darkSpan(image, y).first >= 0)
                wordTop = y;
        }
        const double baseline = 28 * dotsPerMm * scale;
        const double capHeight = 24 * 0.718 / 72 * 203 * scale;
        QVERIFY(wordTop >= 0);
        QVERIFY2(
            std::abs(wordTop - (baseline - capHeight)) <= 3,
            qPrintable(u"word from row %1, expected %2"_s.arg(wordTop).arg(baseline - capHeight)));
        // Under the inked rows only the feed before the cut.
        const int inked = image.height() - EscPosCommands::cutFeed;
        QVERIFY2(std::abs(inked - baseline) <= 3,
                 qPrintable(u"%1 rows, expected %2"_s.arg(inked).arg(baseline)));
        QVERIFY(darkSpan(image, inked - 1).first >= 0);
        int wordFirst = image.width();
        int wordLast = -1;
        for (int y = wordTop; y < int(baseline); ++y) {
            const auto [from, to] = darkSpan(image, y);
            if (from >= 0) {
                wordFirst = std::min(wordFirst, from);
                wordLast = std::max(wordLast, to);
            }
        }
        QVERIFY2(std::abs(wordFirst - expectedLeft) <= 4,
                 qPrintable(u"word from %1, expected %2"_s.arg(wordFirst).arg(expectedLeft)));
        // "TOTAL" in 24-point Helvetica is about 76 points long.
        QVERIFY2(std::abs((wordLast - wordFirst) - 76.0 / 72 * 203 * scale) <= 8 * scale + 2,
                 qPrintable(u"word %1 wide"_s.arg(wordLast - wordFirst)));
        QCOMPARE(lonelyDots(image), 0);
        QCOMPARE(m_printer->unknownBytes(), 0);
    }

    // The image goes in bands of a fixed height, the last one what is left.
    void rasterBands()
    {
        QVERIFY(print(m_printer->url(), barTicket(72, 5, 50), 1));
        QTRY_COMPARE(m_printer->cuts().size(), 1);
        const EscPosDecoder::Cut cut = m_printer->cuts().constFirst();
        int rows = 0;
        for (qsizetype i = 0; i < cut.bandRows.size(); ++i) {
            if (i + 1 < cut.bandRows.size())
                QCOMPARE(cut.bandRows.at(i), EscPosCommands::bandRows);
            QVERIFY(cut.bandRows.at(i) <= EscPosCommands::bandRows);
            rows += cut.bandRows.at(i);
        }
        QVERIFY(cut.bandRows.size() > 1);
        // The feed before the cut adds blank rows under the raster.
        QCOMPARE(cut.image.height(), rows + EscPosCommands::cutFeed);
    }

    // Each copy is its own image with its own cut, on one connection.
    void copiesAreCutApart()
    {
        int jobId = 0;
        QVERIFY(print(m_printer->url(), barTicket(80, 10, 40), 2, &jobId));
        QTRY_COMPARE(m_printer->cuts().size(), 2);
        QCOMPARE(m_printer->cuts().at(0).image, m_printer->cuts().at(1).image);
        QVERIFY(darkSpan(m_printer->cuts().at(1).image, 40).first >= 0);
        QCOMPARE(m_printer->connections(), 1);
        QCOMPARE(statusOf(jobId).state, PrintJobState::Completed);
        QCOMPARE(verdictOn(statusOf(jobId)), JobVerdict::Printed);
    }

    // Two jobs for one printer at once take turns: a receipt printer serves one connection at a
    // time, and a status question meanwhile is answered from what the job's questions heard.
    void jobsTakeTurns()
    {
        const auto create = [this](int copies) {
            return TestSupport::waitForTask(m_service->createJob(ticketJob(
                                                m_printer->url(), barTicket(80, 10, 40), copies)))
                .value();
        };
        const int first = create(1);
        const int second = create(2);
        std::optional<Result<void, PrintFailure>> firstSent;
        std::optional<Result<void, PrintFailure>> secondSent;
        const auto send = [this](int jobId,
                                 std::optional<Result<void, PrintFailure>> &into) -> QCoro::Task<> {
            auto sending = m_service->sendDocument(jobId);
            into = co_await std::move(sending);
        };
        auto sendingFirst = send(first, firstSent);
        auto sendingSecond = send(second, secondSent);
        QSignalSpy connected(m_printer.get(), &FakeEscPosPrinter::connected);
        QVERIFY(connected.wait());
        const auto asked = TestSupport::waitForTask(m_service->printerStatus(m_printer->url()));
        QVERIFY(asked);
        QTRY_VERIFY(firstSent && secondSent);
        QVERIFY(*firstSent);
        QVERIFY(*secondSent);
        QCOMPARE(m_printer->cuts().size(), 3);
        QCOMPARE(m_printer->connections(), 2);
        QCOMPARE(m_printer->mostAtOnce(), 1);
    }

    void printerStates_data()
    {
        QTest::addColumn<bool>("paperEnd");
        QTest::addColumn<bool>("coverOpen");
        QTest::addColumn<bool>("nearEnd");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<bool>("prints");

        QTest::newRow("ready") << false << false << false << false << QStringList{} << true;
        QTest::newRow("paper end")
            << true << false << false << false << QStringList{u"media-empty-error"_s} << false;
        QTest::newRow("cover open")
            << false << true << false << false << QStringList{u"cover-open-error"_s} << false;
        QTest::newRow("paper near end: printing goes on")
            << false << false << true << false << QStringList{u"media-low-warning"_s} << true;
        QTest::newRow("silent on status: taken as ready")
            << true << false << false << true << QStringList{} << true;
    }

    // What the printer says before a ticket, as reasons, and whether the ticket goes.
    void printerStates()
    {
        QFETCH(bool, paperEnd);
        QFETCH(bool, coverOpen);
        QFETCH(bool, nearEnd);
        QFETCH(bool, silent);
        QFETCH(QStringList, reasons);
        QFETCH(bool, prints);
        m_printer->setPaperEnd(paperEnd);
        m_printer->setCoverOpen(coverOpen);
        m_printer->setPaperNearEnd(nearEnd);
        m_printer->setSilent(silent);
        // A silent printer that is out of paper prints nothing, but is sent the ticket.
        if (silent)
            m_printer->setPaperEnd(false);

        const auto status = TestSupport::waitForTask(m_service->printerStatus(m_printer->url()));
        QVERIFY(status);
        QCOMPARE(status.value().reasons, reasons);

        int jobId = 0;
        const Result<void, PrintFailure> sent =
            print(m_printer->url(), barTicket(80, 10, 40), 1, &jobId);
        QCOMPARE(sent.isOk(), prints);
        if (prints) {
            QTRY_COMPARE(m_printer->cuts().size(), 1);
            QCOMPARE(statusOf(jobId).state, PrintJobState::Completed);
        } else {
            QVERIFY(
                sent.failure().description().contains(u"127.0.0.1:%1"_s.arg(m_printer->port())));
            QCOMPARE(statusOf(jobId).state, PrintJobState::Cancelled);
            // Asked, not sent: nothing but the questions arrived.
            QVERIFY(m_printer->statusQuestions() >= 6);
            QCOMPARE(m_printer->cuts().size(), 0);
        }
    }

    // A printer that refuses the connection cannot be asked: the status fails and so does the
    // sending, and the job is cancelled; once it listens again the next job prints.
    void refusedConnection()
    {
        m_printer->refuse();
        QVERIFY(!TestSupport::waitForTask(m_service->printerStatus(m_printer->url())));
        int jobId = 0;
        const Result<void, PrintFailure> sent =
            print(m_printer->url(), barTicket(80, 10, 40), 1, &jobId);
        QVERIFY(!sent);
        QVERIFY2(sent.failure().description().contains(u"cannot be reached"_s),
                 qPrintable(sent.failure().description()));
        QCOMPARE(statusOf(jobId).state, PrintJobState::Cancelled);

        QVERIFY(m_printer->listen());
        QVERIFY(print(m_printer->url(), barTicket(80, 10, 40), 1));
        QTRY_COMPARE(m_printer->cuts().size(), 1);
    }

    // Paper that runs out during the ticket: the bytes were all written, but the status after
    // the cut says the paper ended, so the job is aborted and counts as failed.
    void paperRunsOutDuringTheTicket()
    {
        QSignalSpy ranOut(m_printer.get(), &FakeEscPosPrinter::paperRanOut);
        m_printer->setPaperRunsOutAfter(2000);
        int jobId = 0;
        QVERIFY(print(m_printer->url(), barTicket(80, 10, 40), 1, &jobId));
        QCOMPARE(ranOut.size(), 1);
        const JobStatus status = statusOf(jobId);
        QCOMPARE(status.state, PrintJobState::Aborted);
        QVERIFY(status.reasons.contains(u"media-empty-error"_s));
        QCOMPARE(verdictOn(status), JobVerdict::Failed);
        QCOMPARE(m_printer->cuts().size(), 0);
    }

    void testPage_data()
    {
        QTest::addColumn<int>("dots");
        QTest::newRow("80 mm") << 576;
        QTest::newRow("58 mm") << 384;
    }

    // The printer test page prints as a direct print, its line at its own size: capitals of
    // 16 points are 4 mm tall, the line with its descenders taller, nothing cut off at the right,
    // clean edges.
    void testPage()
    {
        QFETCH(int, dots);
        DirectPrintJob job = TestPageDocument::printJob(m_printer->url(dots));
        const auto printed = TestSupport::waitForTask(m_service->directPrint(std::move(job)));
        QVERIFY(printed);
        QVERIFY(printed.value());
        QTRY_COMPARE(m_printer->cuts().size(), 1);
        const QImage &image = m_printer->cuts().constFirst().image;
        QCOMPARE(image.width(), dots);
        int top = -1;
        int bottom = -1;
        int right = -1;
        for (int y = 0; y < image.height(); ++y) {
            const auto [from, to] = darkSpan(image, y);
            if (from < 0)
                continue;
            if (top < 0)
                top = y;
            bottom = y;
            right = std::max(right, to);
        }
        // "Prueba exitosa!" in 16-point Helvetica: cap height 11.5 points, descender 3.4.
        const double capDots = 16 * 0.718 / 72 * 203;
        QVERIFY2(bottom - top + 1 >= capDots && bottom - top + 1 <= capDots * 1.5,
                 qPrintable(u"line %1 dots tall"_s.arg(bottom - top + 1)));
        QVERIFY(capDots >= 3 * dotsPerMm);
        QVERIFY(right < dots - 8);
        QCOMPARE(lonelyDots(image), 0);
    }

    void notAReceiptPrinter()
    {
        const Result<int, PrintFailure> created =
            TestSupport::waitForTask(m_service->createJob(ticketJob(u"pdf-a"_s, "%PDF")));
        QVERIFY(!created);
        QCOMPARE(m_printer->connections(), 0);
    }
};

QTEST_MAIN(TestEscPosPrinting)
#include "tst_escpos_printing.moc"
