#include "printing/page_format.h"

namespace quelmora {

double PageFormat::pointsFromCentimetres(double centimetres)
{
    return centimetres * 72.0 / 2.54;
}

PageFormat PageFormat::a4(double marginCentimetres)
{
    const double margin = pointsFromCentimetres(marginCentimetres);
    return {QSizeF(pointsFromCentimetres(21.0), pointsFromCentimetres(29.7)),
            QMarginsF(margin, margin, margin, margin)};
}

} // namespace quelmora
