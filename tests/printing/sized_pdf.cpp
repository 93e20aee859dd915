#include "sized_pdf.h"

#include <QProcess>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace SizedPdf {

QByteArray make(QSizeF pageSize, const QString &word, int pageCount, int rotation)
{
    const QByteArray content = "BT /F1 10 Tf 10 " +
                               QByteArray::number(pageSize.height() - 30, 'f', 3) + " Td (" +
                               word.toLatin1() + ") Tj ET";
    return drawn(pageSize, content, pageCount, rotation);
}

QByteArray drawn(QSizeF pageSize, const QByteArray &content, int pageCount, int rotation)
{
    const QByteArray width = QByteArray::number(pageSize.width(), 'f', 3);
    const QByteArray height = QByteArray::number(pageSize.height(), 'f', 3);
    // Objects 1 to 3: catalog, page tree, font; then a page and its contents per page.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (int page = 0; page < pageCount; ++page) {
        const int pageObject = int(objects.size()) + 1;
        kids += QByteArray::number(pageObject) + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + ' ' + height +
                       "] /Rotate " + QByteArray::number(rotation) + " /Contents " +
                       QByteArray::number(pageObject + 1) +
                       " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" +
                       content + "\nendstream");
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>";

    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QByteArray ticket(const QString &word)
{
    return make(QSizeF(80 * pointsPerMillimetre, 100 * pointsPerMillimetre), word);
}

QList<QSizeF> pageSizesOf(const QString &pdfPath)
{
    // pdfinfo tells each page's size when asked for a range of pages.
    const QString info = run(u"pdfinfo"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"9999"_s, pdfPath});
    static const QRegularExpression pageSize(u"^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"_s,
                                             QRegularExpression::MultilineOption);
    QList<QSizeF> sizes;
    for (auto match = pageSize.globalMatch(info); match.hasNext();) {
        const auto found = match.next();
        sizes.append(QSizeF(found.captured(1).toDouble(), found.captured(2).toDouble()));
    }
    return sizes;
}

QList<QRectF> wordBoxesOf(const QString &pdfPath, const QString &word)
{
    const QString boxes = run(u"pdftotext"_s, {u"-bbox"_s, pdfPath, u"-"_s});
    static const QRegularExpression wordBox(
        u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"_s);
    QList<QRectF> found;
    for (auto match = wordBox.globalMatch(boxes); match.hasNext();) {
        const auto box = match.next();
        if (box.captured(5) != word)
            continue;
        found.append(QRectF(QPointF(box.captured(1).toDouble(), box.captured(2).toDouble()),
                            QPointF(box.captured(3).toDouble(), box.captured(4).toDouble())));
    }
    return found;
}

} // namespace SizedPdf
