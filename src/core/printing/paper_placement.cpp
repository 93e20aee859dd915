#include "printing/paper_placement.h"

#include <cups/cups.h>

#include <cmath>

namespace quelmora {

namespace {

// How far a size may be from a listed paper size and still be printed on it: PDF sizes are
// given in points, paper sizes in hundredths of a millimetre.
constexpr int sizeTolerance = 100;
constexpr double pointsTolerance = sizeTolerance / 100.0 / 25.4 * 72.0;

int hundredthsOfMillimetre(double points)
{
    return int(std::lround(points / 72.0 * 2540.0));
}

bool isClose(int a, int b)
{
    return std::abs(a - b) <= sizeTolerance;
}

// The keyword of a size asked for within a range: custom_<w>x<l>mm_<w>x<l>mm.
QByteArray customMediaName(int width, int length)
{
    char name[64];
    if (!pwgFormatSizeName(name, sizeof name, "custom", nullptr, width, length, nullptr))
        return {};
    return QByteArray(name);
}

} // namespace

PaperPlacement PaperPlacement::forDocument(std::optional<QSizeF> documentSize,
                                           const MediaSizes &sizes,
                                           const std::optional<PageFormat> &defaultPaper)
{
    if (!documentSize)
        return PaperPlacement{};
    const int width = hundredthsOfMillimetre(documentSize->width());
    const int length = hundredthsOfMillimetre(documentSize->height());

    for (const MediaSizes::Named &named : sizes.named) {
        if (isClose(named.width, width) && isClose(named.length, length))
            return PaperPlacement{named.name, false};
    }
    for (const MediaSizes::Range &range : sizes.ranges) {
        if (width >= range.minWidth && width <= range.maxWidth && length >= range.minLength &&
            length <= range.maxLength) {
            const QByteArray name = customMediaName(width, length);
            if (!name.isEmpty())
                return PaperPlacement{name, false};
        }
    }
    // Sheet paper: at 100 % when the document fits on it.
    if (!defaultPaper)
        return PaperPlacement{};
    const QSizeF paper = defaultPaper->size;
    const bool fits = documentSize->width() <= paper.width() + pointsTolerance &&
                      documentSize->height() <= paper.height() + pointsTolerance;
    return PaperPlacement{QByteArray(), !fits};
}

} // namespace quelmora
