#include "printing/test_page_document.h"
#include "task_wait.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;
using TestSupport::waitForTask;

namespace {

// 2 cm plus the 5 points of free space around the line.
constexpr double textBoxOffset = 2.0 * 72.0 / 2.54 + 5.0;
constexpr double a4Width = 21.0 * 72.0 / 2.54;
constexpr double a4Height = 29.7 * 72.0 / 2.54;

// One word as pdftotext -bbox reports it, in points from the page's top-left corner.
struct Word
{
    QString text;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
};

QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString infoField(const QString &info, const QString &field)
{
    const QRegularExpression pattern(u"^"_s + QRegularExpression::escape(field) + u":\\s*(.*)$"_s,
                                     QRegularExpression::MultilineOption);
    return pattern.match(info).captured(1).trimmed();
}

QList<Word> wordsOf(const QString &bboxHtml)
{
    static const QRegularExpression wordPattern(
        u"<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
        "([^<]*)</word>"_s);
    QList<Word> words;
    for (const QRegularExpressionMatch &match : wordPattern.globalMatch(bboxHtml)) {
        words.append({match.captured(5), match.captured(1).toDouble(), match.captured(2).toDouble(),
                      match.captured(3).toDouble(), match.captured(4).toDouble()});
    }
    return words;
}

// The rows under pdffonts' header, one per font the document uses.
QStringList fontRows(const QString &pdffontsOutput)
{
    QStringList rows = pdffontsOutput.split(u'\n', Qt::SkipEmptyParts);
    return rows.mid(2);
}

} // namespace

// The test page as a PDF reader sees it, read back with the poppler tools.
class TestTestPageDocument : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_pdfPath;

    QString save(const QByteArray &pdf, const QString &name)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const auto document = waitForTask(TestPageDocument::generate());
        QVERIFY2(document.isOk(),
                 qPrintable(document.isOk() ? QString() : document.failure().description()));
        QVERIFY(document.value().startsWith("%PDF-"));
        m_pdfPath = save(document.value(), u"test-page.pdf"_s);
        QVERIFY(!m_pdfPath.isEmpty());
    }

    void isOneA4PortraitPage()
    {
        const QString info = runTool(u"pdfinfo"_s, {u"-box"_s, m_pdfPath});
        QVERIFY2(!info.isEmpty(), "pdfinfo cannot read the document");
        QCOMPARE(infoField(info, u"Pages"_s), u"1"_s);
        QCOMPARE(infoField(info, u"Page rot"_s), u"0"_s);
        const QStringList box = infoField(info, u"MediaBox"_s).split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(box.size(), 4);
        QCOMPARE(box.at(0).toDouble(), 0.0);
        QCOMPARE(box.at(1).toDouble(), 0.0);
        // pdfinfo rounds to hundredths.
        QVERIFY2(qAbs(box.at(2).toDouble() - a4Width) < 0.006, qPrintable(box.join(u' ')));
        QVERIFY2(qAbs(box.at(3).toDouble() - a4Height) < 0.006, qPrintable(box.join(u' ')));
    }

    void carriesOnlyTheLineInItsBox()
    {
        const QList<Word> words = wordsOf(runTool(u"pdftotext"_s, {u"-bbox"_s, m_pdfPath, u"-"_s}));
        QCOMPARE(words.size(), 2);
        QCOMPARE(words.at(0).text, u"Prueba"_s);
        QCOMPARE(words.at(1).text, u"exitosa!"_s);
        // The box of the line starts 2 cm + 5 points from the left and the top edge.
        QVERIFY2(qAbs(words.at(0).xMin - textBoxOffset) < 0.05,
                 qPrintable(QString::number(words.at(0).xMin)));
        QVERIFY2(qAbs(words.at(0).yMin - textBoxOffset) < 0.05,
                 qPrintable(QString::number(words.at(0).yMin)));
        // One line: both words share its box.
        QCOMPARE(words.at(1).yMin, words.at(0).yMin);
        QVERIFY(words.at(1).xMin > words.at(0).xMax);
        // Helvetica's ascent (718) and descent (207) at 16 points.
        const double height = words.at(0).yMax - words.at(0).yMin;
        QVERIFY2(qAbs(height - 0.925 * 16) < 0.05, qPrintable(QString::number(height)));
    }

    void usesTheStandardHelveticaNotEmbedded()
    {
        const QStringList rows = fontRows(runTool(u"pdffonts"_s, {m_pdfPath}));
        QCOMPARE(rows.size(), 1);
        const QStringList columns = rows.first().split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(columns.value(0), u"Helvetica"_s);
        QCOMPARE(columns.value(1), u"Type"_s);
        QCOMPARE(columns.value(2), u"1"_s);
        // emb, sub, uni
        QCOMPARE(columns.value(4), u"no"_s);
    }

    void producerIgnoresTheAskedFormat()
    {
        const DocumentProducer producer = TestPageDocument::producer();
        const PageFormat letter{QSizeF(612, 792), QMarginsF(36, 36, 36, 36)};
        const auto forLetter = waitForTask(producer(letter));
        const auto forA4 = waitForTask(producer(TestPageDocument::pageFormat()));
        QVERIFY(forLetter.isOk());
        QVERIFY(forA4.isOk());
        const QString letterPath = save(forLetter.value(), u"for-letter.pdf"_s);
        const QString info = runTool(u"pdfinfo"_s, {u"-box"_s, letterPath});
        const QStringList box = infoField(info, u"MediaBox"_s).split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(box.size(), 4);
        QVERIFY2(qAbs(box.at(2).toDouble() - a4Width) < 0.006, qPrintable(box.join(u' ')));
        QVERIFY2(qAbs(box.at(3).toDouble() - a4Height) < 0.006, qPrintable(box.join(u' ')));
        QCOMPARE(forLetter.value(), forA4.value());
    }

    void printJobCarriesTheTestPageValues()
    {
        const DirectPrintJob job = TestPageDocument::printJob(u"ipp://localhost/printers/Caja"_s);
        QCOMPARE(job.printerUrl, u"ipp://localhost/printers/Caja"_s);
        QCOMPARE(job.jobName, u"Document"_s);
        QVERIFY(qAbs(job.pageFormat.size.width() - 595.2756) < 0.0001);
        QVERIFY(qAbs(job.pageFormat.size.height() - 841.8898) < 0.0001);
        for (const double margin :
             {job.pageFormat.margins.left(), job.pageFormat.margins.top(),
              job.pageFormat.margins.right(), job.pageFormat.margins.bottom()})
            QVERIFY(qAbs(margin - 56.6929) < 0.0001);
        QVERIFY(job.dynamicLayout);
        QVERIFY(!job.usePrinterSettings);
        QCOMPARE(job.outputType, DirectPrintJob::OutputType::Generic);
        QVERIFY(!job.forceCustomPrintPaperSize);
        QVERIFY(job.producer);
    }
};

QTEST_GUILESS_MAIN(TestTestPageDocument)
#include "tst_test_page_document.moc"
