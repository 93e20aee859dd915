#include "printing/escpos/escpos_raster.h"

#include <QBuffer>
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

namespace {

// Sets the dots of the picture's dark pixels in the one-bit image from column left of row top
// on, by the threshold; a transparent pixel is paper. Works on 32-bit pixels straight: a
// painter would cost more than the rendering.
void thresholdInto(const QImage &picture, QImage &oneBit, int left, int top)
{
    const QImage pixels = picture.format() == QImage::Format_ARGB32_Premultiplied ||
                                  picture.format() == QImage::Format_ARGB32 ||
                                  picture.format() == QImage::Format_RGB32
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool premultiplied = pixels.format() != QImage::Format_ARGB32;
    const int width = std::min(pixels.width(), oneBit.width() - left);
    for (int y = 0; y < pixels.height() && top + y < oneBit.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        uchar *out = oneBit.scanLine(top + y);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = in[x];
            const int alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            // Grey on white paper: the pixel's luminance, its transparent part white.
            int red = qRed(pixel);
            int green = qGreen(pixel);
            int blue = qBlue(pixel);
            if (!premultiplied) {
                red = red * alpha / 255;
                green = green * alpha / 255;
                blue = blue * alpha / 255;
            }
            const int paper = 255 - alpha;
            const int grey = (red * 299 + green * 587 + blue * 114) / 1000 + paper;
            if (grey < EscPosRaster::threshold) {
                const int at = left + x;
                out[at / 8] |= uchar(0x80 >> (at % 8));
            }
        }
    }
}

} // namespace

QImage EscPosRaster::toOneBit(const QImage &picture)
{
    QImage oneBit = blankOneBit(picture.width(), picture.height());
    thresholdInto(picture, oneBit, 0, 0);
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
        // Drawn without smoothing: every pixel is thresholded to one dot anyway, and an edge
        // drawn aliased is cut where it covers half a pixel, as the threshold would, sooner.
        QPdfDocumentRenderOptions options;
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations |
                               QPdfDocumentRenderOptions::RenderFlag::TextAliased |
                               QPdfDocumentRenderOptions::RenderFlag::PathAliased |
                               QPdfDocumentRenderOptions::RenderFlag::Grayscale);
        QImage rendered = document.render(page, size, options);
        if (rendered.isNull())
            return PrintFailure(u"page %1 of the document cannot be rendered"_s.arg(page + 1));
        height += rendered.height();
        pages.append(std::move(rendered));
    }

    QImage ticket = blankOneBit(dots, height);
    int top = 0;
    for (const QImage &page : std::as_const(pages)) {
        // Centred on the paper; thresholded into place, so nothing is smoothed.
        thresholdInto(page, ticket, (dots - page.width()) / 2, top);
        top += page.height();
    }
    const int inked = inkedHeight(ticket);
    return inked == ticket.height() ? ticket : ticket.copy(0, 0, dots, std::max(inked, 1));
}

} // namespace quelmora
