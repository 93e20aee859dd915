/*
 * Draws one printing as a single-page PDF with libharu and returns the bytes. Text goes down the
 * page through a shared y cursor that each written line lowers, and the finished document is saved
 * to libharu's memory stream and copied out. A failure at any stage gives an empty array.
 */
#include "ticket_pdf.h"

#include "demo_catalogue.h"

#include <hpdf.h>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// 80 mm receipt paper.
constexpr HPDF_REAL pageWidth = 226;
constexpr HPDF_REAL pageHeight = 340;
constexpr HPDF_REAL margin = 16;

// Frees the document on every return path of render(); its page and fonts belong to it and go with
// it.
struct DocumentDeleter
{
    void operator()(HPDF_Doc document) const { HPDF_Free(document); }
};
using Document = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocumentDeleter>;

// The standard fonts use WinAnsiEncoding, which holds every Spanish letter; Latin-1 bytes are
// the same for those letters.
void writeLine(HPDF_Page page, HPDF_Font font, HPDF_REAL size, HPDF_REAL &y, const QString &text)
{
    HPDF_Page_SetFontAndSize(page, font, size);
    HPDF_Page_BeginText(page);
    HPDF_Page_TextOut(page, margin, y, text.toLatin1().constData());
    HPDF_Page_EndText(page);
    // PDF y grows upwards, so moving down subtracts: a 10-point line lowers y by 16.
    y -= size * 1.6f;
}

QByteArray savedBytes(HPDF_Doc document)
{
    if (HPDF_SaveToStream(document) != HPDF_OK)
        return {};
    QByteArray bytes(qsizetype(HPDF_GetStreamSize(document)), Qt::Uninitialized);
    HPDF_UINT32 size = HPDF_UINT32(bytes.size());
    const HPDF_STATUS status =
        HPDF_ReadFromStream(document, reinterpret_cast<HPDF_BYTE *>(bytes.data()), &size);
    // End of stream is accepted because it only means fewer bytes were read than asked for; size
    // then holds the real count, to which the array is cut.
    if (status != HPDF_OK && status != HPDF_STREAM_EOF)
        return {};
    bytes.truncate(size);
    return bytes;
}

} // namespace

TicketPdf::TicketPdf(const DemoPrinting &printing, QString shopName)
    : m_printing(printing)
    , m_shopName(std::move(shopName))
{}

QByteArray TicketPdf::render() const
{
    // With no error handler passed, libharu records errors in the document instead of calling
    // back, hence the explicit checks here.
    const Document document(HPDF_New(nullptr, nullptr));
    if (!document)
        return {};
    HPDF_Page page = HPDF_AddPage(document.get());
    HPDF_Font regular = HPDF_GetFont(document.get(), "Helvetica", "WinAnsiEncoding");
    HPDF_Font bold = HPDF_GetFont(document.get(), "Helvetica-Bold", "WinAnsiEncoding");
    if (!page || !regular || !bold)
        return {};
    HPDF_Page_SetWidth(page, pageWidth);
    HPDF_Page_SetHeight(page, pageHeight);

    // First baseline: 340 - 16 - 14 = 310, leaving room for the 14-point shop name under the top
    // margin.
    HPDF_REAL y = pageHeight - margin - 14;
    writeLine(page, bold, 14, y, m_shopName);
    writeLine(page, regular, 10, y, m_printing.created.toString(u"dd/MM/yyyy HH:mm"_s));
    y -= 6;
    writeLine(page, bold, 20, y, u"Orden %1"_s.arg(m_printing.order));
    writeLine(page, regular, 11, y, u"Cliente: %1"_s.arg(m_printing.customer));
    y -= 6;
    writeLine(page, regular, 11, y, u"Total"_s);
    writeLine(page, bold, 18, y, DemoCatalogue::formatAmount(m_printing.amount));
    y -= 10;
    writeLine(page, regular, 9, y, u"Ticket %1 - ¡Gracias por su compra!"_s.arg(m_printing.id));
    // The drawing calls above go unchecked; an error in one of them shows up here, before anything
    // is saved.
    if (HPDF_GetError(document.get()) != HPDF_OK)
        return {};
    return savedBytes(document.get());
}

} // namespace quelmora
