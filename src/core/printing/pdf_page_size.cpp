#include "printing/pdf_page_size.h"

#include <QBuffer>
#include <QPdfDocument>

namespace quelmora {

std::optional<QSizeF> PdfPageSize::ofFirstPage(const QByteArray &pdf)
{
    QBuffer bytes;
    bytes.setData(pdf);
    if (!bytes.open(QIODevice::ReadOnly))
        return std::nullopt;
    QPdfDocument document;
    // A device that is not sequential and holds every byte is read before load() returns.
    document.load(&bytes);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return std::nullopt;
    const QSizeF size = document.pagePointSize(0);
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

} // namespace quelmora
