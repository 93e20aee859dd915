#pragma once

#include "printing/media_sizes.h"
#include "printing/page_format.h"

#include <QByteArray>
#include <QSizeF>

#include <optional>

namespace quelmora {

// How a document goes on a printer's paper. A ticket is printed at its own size: on paper of
// that size when the printer takes it (a roll's custom lengths, or a size it lists), so that no
// paper is fed past the ticket's end; otherwise on the printer's own paper at 100 %, shrunk to
// fit only when it is larger than that paper. A document of no known size is fitted to the
// paper, larger or smaller.
struct PaperPlacement
{
    // The media the job asks for; empty for the printer's default paper.
    QByteArray media;
    bool scaleToFit = true;

    // documentSize in points; the sizes and the default paper as the printer reports them.
    [[nodiscard]] static PaperPlacement forDocument(std::optional<QSizeF> documentSize,
                                                    const MediaSizes &sizes,
                                                    const std::optional<PageFormat> &defaultPaper);

    friend bool operator==(const PaperPlacement &, const PaperPlacement &) = default;
};

} // namespace quelmora
