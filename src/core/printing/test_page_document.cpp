#include "printing/test_page_document.h"

#include "printing/escpos/escpos_address.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <hpdf.h>

#include <memory>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

struct DocumentDeleter
{
    void operator()(HPDF_Doc document) const { HPDF_Free(document); }
};
using Document = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocumentDeleter>;

// The first error libharu reports while the page is written; later ones follow from it.
struct HaruError
{
    HPDF_STATUS code = HPDF_OK;
    HPDF_STATUS detail = 0;
};

void HPDF_STDCALL recordError(HPDF_STATUS code, HPDF_STATUS detail, void *userData)
{
    auto *error = static_cast<HaruError *>(userData);
    if (error->code == HPDF_OK) {
        error->code = code;
        error->detail = detail;
    }
}

PrintFailure failureOf(const HaruError &error)
{
    return PrintFailure(u"the test page could not be written: libharu error 0x%1 (detail %2)"_s
                            .arg(QString::number(error.code, 16).toUpper())
                            .arg(error.detail));
}

// Draws the line with its text box's top-left corner at (left, top), measured from the page's
// top-left corner. PDF text is placed by its baseline, which lies one font ascent below the top
// of the box.
void drawText(HPDF_Page page, HPDF_Font font, double pageHeight, double left, double top)
{
    const double ascent = HPDF_Font_GetAscent(font) / 1000.0 * TestPageDocument::fontSize;
    const double baseline = pageHeight - top - ascent;
    HPDF_Page_SetRGBFill(page, 0, 0, 0);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font, HPDF_REAL(TestPageDocument::fontSize));
    HPDF_Page_TextOut(page, HPDF_REAL(left), HPDF_REAL(baseline),
                      TestPageDocument::text().toLatin1().constData());
    HPDF_Page_EndText(page);
}

Result<QByteArray, PrintFailure> savedBytes(HPDF_Doc document, const HaruError &error)
{
    if (HPDF_SaveToStream(document) != HPDF_OK)
        return failureOf(error);
    QByteArray bytes(qsizetype(HPDF_GetStreamSize(document)), Qt::Uninitialized);
    HPDF_UINT32 size = HPDF_UINT32(bytes.size());
    const HPDF_STATUS status =
        HPDF_ReadFromStream(document, reinterpret_cast<HPDF_BYTE *>(bytes.data()), &size);
    if (status != HPDF_OK && status != HPDF_STREAM_EOF)
        return failureOf(error.code != HPDF_OK ? error : HaruError{status, 0});
    bytes.truncate(size);
    if (bytes.isEmpty())
        return PrintFailure(u"the test page could not be written: libharu wrote nothing"_s);
    return bytes;
}

// The receipt strip written on a worker thread; the format is the coroutine's own copy.
QCoro::Task<Result<QByteArray, PrintFailure>> generateReceipt(PageFormat format)
{
    co_return co_await QtConcurrent::run([format] { return TestPageDocument::write(format); });
}

} // namespace

QString TestPageDocument::text()
{
    return u"Prueba exitosa!"_s;
}

PageFormat TestPageDocument::pageFormat()
{
    return PageFormat::a4(marginCentimetres);
}

PageFormat TestPageDocument::receiptFormat(int dots)
{
    const double margin = PageFormat::pointsFromCentimetres(0.2);
    return PageFormat{QSizeF(dots / 203.0 * 72.0, PageFormat::pointsFromCentimetres(1.5)),
                      QMarginsF(margin, margin, margin, margin)};
}

Result<QByteArray, PrintFailure> TestPageDocument::write()
{
    return write(pageFormat());
}

Result<QByteArray, PrintFailure> TestPageDocument::write(PageFormat format)
{
    HaruError error;
    const Document document(HPDF_New(&recordError, &error));
    if (!document)
        return PrintFailure(u"the test page could not be written: libharu has no memory"_s);

    HPDF_Page page = HPDF_AddPage(document.get());
    // The standard font by name: libharu then refers to it without embedding it.
    HPDF_Font font = page ? HPDF_GetFont(document.get(), "Helvetica", nullptr) : nullptr;
    if (page && font) {
        HPDF_Page_SetWidth(page, HPDF_REAL(format.size.width()));
        HPDF_Page_SetHeight(page, HPDF_REAL(format.size.height()));
        drawText(page, font, format.size.height(), format.margins.left() + textPadding,
                 format.margins.top() + textPadding);
    }
    if (error.code != HPDF_OK || !page || !font)
        return failureOf(error);
    return savedBytes(document.get(), error);
}

QCoro::Task<Result<QByteArray, PrintFailure>> TestPageDocument::generate()
{
    co_return co_await QtConcurrent::run([] { return TestPageDocument::write(); });
}

DocumentProducer TestPageDocument::producer()
{
    return [](PageFormat) { return generate(); };
}

DirectPrintJob TestPageDocument::printJob(const QString &printerUrl)
{
    DirectPrintJob job;
    if (const std::optional<EscPosAddress> receipt = EscPosAddress::fromUrl(printerUrl)) {
        const PageFormat format = receiptFormat(receipt->dots);
        job.printerUrl = printerUrl;
        job.jobName = u"Document"_s;
        job.pageFormat = format;
        job.producer = [format](PageFormat) { return generateReceipt(format); };
        return job;
    }
    job.printerUrl = printerUrl;
    job.jobName = u"Document"_s;
    job.pageFormat = pageFormat();
    job.dynamicLayout = true;
    job.usePrinterSettings = false;
    job.outputType = DirectPrintJob::OutputType::Generic;
    job.forceCustomPrintPaperSize = false;
    job.producer = producer();
    return job;
}

} // namespace quelmora
