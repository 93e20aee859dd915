#include "printing/page_placement.h"

#include <algorithm>
#include <cmath>

namespace quelmora {

namespace {

// Paper sizes are rounded to whole millimetres or tenths by drivers and PDF writers alike.
constexpr double sizeTolerance = 72.0 / 25.4;

bool fitsWithin(QSizeF size, QSizeF minimum, QSizeF maximum)
{
    return size.width() >= minimum.width() - sizeTolerance &&
           size.height() >= minimum.height() - sizeTolerance &&
           size.width() <= maximum.width() + sizeTolerance &&
           size.height() <= maximum.height() + sizeTolerance;
}

} // namespace

QPageSize PagePlacement::choosePaper(const PrinterPapers &papers, QSizeF pageSize, Rule rule)
{
    if (rule == Rule::OwnSize && pageSize.isValid()) {
        // A listed size keeps the printer's own name for it, which its driver understands
        // better than a custom size of the same dimensions.
        for (const QPageSize &size : papers.sizes) {
            if (sameSize(size.size(QPageSize::Point), pageSize))
                return size;
        }
        if (papers.customSizes && fitsWithin(pageSize, papers.customMinimum, papers.customMaximum))
            return QPageSize(pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch);
    }
    return papers.defaultSize;
}

QRectF PagePlacement::place(QSizeF pageSize, const QRectF &printable, Rule rule)
{
    if (pageSize.isEmpty() || printable.isEmpty())
        return printable;
    const double fit =
        std::min(printable.width() / pageSize.width(), printable.height() / pageSize.height());
    // A page that overshoots the printable area by less than the tolerance is not shrunk:
    // that is rounding, not a larger page.
    const bool fitsAsIs = pageSize.width() <= printable.width() + sizeTolerance &&
                          pageSize.height() <= printable.height() + sizeTolerance;
    const double scale = rule == Rule::FitToPaper ? fit : (fitsAsIs ? 1.0 : fit);
    QRectF placed(QPointF(), pageSize * scale);
    placed.moveCenter(printable.center());
    return placed;
}

bool PagePlacement::sameSize(QSizeF a, QSizeF b)
{
    const auto close = [](QSizeF x, QSizeF y) {
        return std::abs(x.width() - y.width()) <= sizeTolerance &&
               std::abs(x.height() - y.height()) <= sizeTolerance;
    };
    return close(a, b) || close(a, b.transposed());
}

} // namespace quelmora
