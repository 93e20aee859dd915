#include "printing/escpos/escpos_raster.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

QImage blankOneBit(int width, int height)
{
    QImage image(width, std::max(height, 1), QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    return image;
}

} // namespace

QImage EscPosRaster::toOneBit(const QImage &picture)
{
    // Whatever the renderer leaves transparent is paper.
    QImage grey(picture.size(), QImage::Format_Grayscale8);
    grey.fill(Qt::white);
    {
        QPainter painter(&grey);
        painter.drawImage(0, 0, picture);
    }
    QImage oneBit = blankOneBit(grey.width(), grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        uchar *out = oneBit.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (in[x] < threshold)
                out[x / 8] |= uchar(0x80 >> (x % 8));
        }
    }
    return oneBit;
}

int EscPosRaster::inkedHeight(const QImage &oneBit)
{
    const int bytes = (oneBit.width() + 7) / 8;
    for (int y = oneBit.height() - 1; y >= 0; --y) {
        const uchar *row = oneBit.constScanLine(y);
        if (std::any_of(row, row + bytes, [](uchar b) { return b != 0; }))
            return y + 1;
    }
    return 0;
}

Result<QImage, PrintFailure> EscPosRaster::render(const QByteArray &pdf, int dots)
{
    QByteArray bytes = pdf;
    QBuffer source(&bytes);
    if (!source.open(QIODevice::ReadOnly))
        return PrintFailure(u"the document cannot be read"_s);
    QPdfDocument document;
    // A buffer is read at once: the document is ready or failed when load() returns.
    document.load(&source);
    if (document.status() != QPdfDocument::Status::Ready)
        return PrintFailure(u"the document is not a readable PDF"_s);
    if (document.pageCount() < 1)
        return PrintFailure(u"the document has no page"_s);

    QList<QImage> pages;
    int height = 0;
    for (int page = 0; page < document.pageCount(); ++page) {
        const QSizeF points = document.pagePointSize(page);
        double width = points.width() / 72.0 * dpi;
        double rows = points.height() / 72.0 * dpi;
        if (width > dots) {
            rows *= dots / width;
            width = dots;
        }
        const QSize size(std::max(1, int(std::lround(width))), std::max(1, int(std::lround(rows))));
        QPdfDocumentRenderOptions options;
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        const QImage rendered = document.render(page, size, options);
        if (rendered.isNull())
            return PrintFailure(u"page %1 of the document cannot be rendered"_s.arg(page + 1));
        pages.append(toOneBit(rendered));
        height += pages.constLast().height();
    }

    QImage ticket = blankOneBit(dots, height);
    int top = 0;
    for (const QImage &page : pages) {
        // Centred on the paper; the bits are copied, not painted, so nothing is smoothed.
        const int left = (dots - page.width()) / 2;
        for (int y = 0; y < page.height(); ++y) {
            const uchar *in = page.constScanLine(y);
            uchar *out = ticket.scanLine(top + y);
            for (int x = 0; x < page.width(); ++x) {
                if (in[x / 8] & (0x80 >> (x % 8))) {
                    const int at = left + x;
                    out[at / 8] |= uchar(0x80 >> (at % 8));
                }
            }
        }
        top += page.height();
    }
    const int inked = inkedHeight(ticket);
    return inked == ticket.height() ? ticket : ticket.copy(0, 0, dots, std::max(inked, 1));
}

} // namespace quelmora
