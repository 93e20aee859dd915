#pragma once

#include <QList>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>

namespace quelmora {

// Where a document's page goes on a printer's paper, for printers that are handed rendered
// pages rather than the PDF itself. All sizes are in PDF points (1/72 inch).
class PagePlacement
{
public:
    enum class Rule {
        // A ticket: printed at its own size, on paper of that size when the printer has it;
        // on larger paper at 100 %, shrunk only when larger than the paper.
        OwnSize,
        // The test page: scaled to fill the printer's paper, up or down.
        FitToPaper,
    };

    // The paper a printer offers.
    struct PrinterPapers
    {
        QList<QPageSize> sizes;
        QPageSize defaultSize;
        // Custom sizes between minimum and maximum (roll paper cut to the page's length).
        bool customSizes = false;
        QSizeF customMinimum;
        QSizeF customMaximum;
    };

    // The paper to print a page of pageSize on: for OwnSize, paper of the page's own size when
    // the printer lists it or takes it as a custom size; otherwise the printer's default paper.
    [[nodiscard]] static QPageSize choosePaper(const PrinterPapers &papers, QSizeF pageSize,
                                               Rule rule);

    // The rectangle, in the paper's coordinates, where a page of pageSize is drawn inside the
    // printable area of the paper: centred, at 100 % when it fits (OwnSize), otherwise scaled
    // with its proportions kept to the largest size that fits.
    [[nodiscard]] static QRectF place(QSizeF pageSize, const QRectF &printable, Rule rule);

    // Whether two paper sizes are the same to within a millimetre, either way up.
    [[nodiscard]] static bool sameSize(QSizeF a, QSizeF b);
};

} // namespace quelmora
