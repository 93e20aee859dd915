#pragma once

#include <QMarginsF>
#include <QSizeF>

namespace quelmora {

// A sheet of paper and the margins inside it, in PDF points (1/72 inch), portrait when the
// height is the larger side.
struct PageFormat
{
    QSizeF size;
    QMarginsF margins;

    // A4 portrait, 21.0 × 29.7 cm, with the same margin on all four sides.
    [[nodiscard]] static PageFormat a4(double marginCentimetres);
    [[nodiscard]] static double pointsFromCentimetres(double centimetres);

    friend bool operator==(const PageFormat &, const PageFormat &) = default;
};

} // namespace quelmora
