#pragma once

#include <QByteArray>
#include <QSizeF>

#include <optional>

namespace quelmora {

// The size of a PDF document's first page, read with Qt PDF. Tickets are placed on paper by it
// (their own size on roll paper, 100 % on larger sheets), and a page is rendered at it where the
// printing system cannot take PDF.
//
// Reading takes no window system: it works in any thread of a QCoreApplication. Qt PDF lets one
// thread at a time into the PDF library, so calls from several threads queue behind each other.
class PdfPageSize
{
public:
    PdfPageSize() = delete;

    // The first page's width and height in PDF points (1/72 inch), as the page is shown (its
    // rotation applied); nothing when the bytes are not a PDF document with a page of a size.
    [[nodiscard]] static std::optional<QSizeF> ofFirstPage(const QByteArray &pdf);
};

} // namespace quelmora
