#include "printing/pdf_printer_renderer.h"

#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

PagePlacement::PrinterPapers papersOf(const QPrinter &printer)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer.printerName());
    PagePlacement::PrinterPapers papers;
    papers.sizes = info.supportedPageSizes();
    papers.defaultSize = info.defaultPageSize();
    papers.customSizes = info.supportsCustomPageSizes();
    papers.customMinimum = info.minimumPhysicalPageSize().size(QPageSize::Point);
    papers.customMaximum = info.maximumPhysicalPageSize().size(QPageSize::Point);
    // A printer that names no default paper (a driver without one) prints on A4.
    if (!papers.defaultSize.isValid())
        papers.defaultSize = QPageSize(QPageSize::A4);
    return papers;
}

} // namespace

PdfPrinterRenderer::PdfPrinterRenderer(QPrinter &printer, PagePlacement::Rule rule)
    : m_printer(printer)
    , m_rule(rule)
{}

PdfPrinterRenderer::~PdfPrinterRenderer()
{
    if (m_painter.isActive())
        abort();
}

Result<bool, PrintFailure> PdfPrinterRenderer::load(const QByteArray &pdf)
{
    m_source.setData(pdf);
    if (!m_source.open(QIODevice::ReadOnly))
        return PrintFailure(u"the document cannot be read"_s);
    m_document = std::make_unique<QPdfDocument>();
    // A buffer is read at once: the document is ready or failed when load() returns.
    m_document->load(&m_source);
    if (m_document->status() != QPdfDocument::Status::Ready)
        return PrintFailure(u"the document is not a readable PDF"_s);
    if (m_document->pageCount() < 1)
        return PrintFailure(u"the document has no page"_s);
    return true;
}

Result<bool, PrintFailure> PdfPrinterRenderer::begin()
{
    Q_ASSERT(m_document);
    const QSizeF firstPage = m_document->pagePointSize(0);
    const QPageSize paper = PagePlacement::choosePaper(papersOf(m_printer), firstPage, m_rule);
    // The whole sheet is the painter's: placement keeps to the printable area by itself.
    m_printer.setFullPage(true);
    m_printer.setPageOrientation(QPageLayout::Portrait);
    if (!m_printer.setPageSize(paper))
        return PrintFailure(u"the printer %1 cannot take paper of %2 × %3 mm"_s.arg(
            m_printer.printerName(), QString::number(paper.size(QPageSize::Millimeter).width()),
            QString::number(paper.size(QPageSize::Millimeter).height())));
    if (!m_painter.begin(&m_printer))
        return PrintFailure(
            u"the printer %1 did not start the document"_s.arg(m_printer.printerName()));
    return true;
}

Result<bool, PrintFailure> PdfPrinterRenderer::renderPages()
{
    Q_ASSERT(m_painter.isActive());
    for (int page = 0; page < m_document->pageCount(); ++page) {
        if (page > 0 && !m_printer.newPage()) {
            abort();
            return PrintFailure(u"the printer %1 did not take page %2"_s.arg(
                m_printer.printerName(), QString::number(page + 1)));
        }
        if (!renderPage(page)) {
            abort();
            return PrintFailure(u"page %1 of the document cannot be rendered"_s.arg(page + 1));
        }
    }
    if (!m_painter.end())
        return PrintFailure(
            u"the printer %1 did not take the document"_s.arg(m_printer.printerName()));
    return true;
}

void PdfPrinterRenderer::abort()
{
    if (!m_painter.isActive())
        return;
    m_printer.abort();
    m_painter.end();
}

QRectF PdfPrinterRenderer::printableArea() const
{
    const QPageLayout layout = m_printer.pageLayout();
    const QRectF paper = layout.fullRectPoints();
    return paper.marginsRemoved(layout.minimumMargins());
}

bool PdfPrinterRenderer::renderPage(int page)
{
    const QRectF placed =
        PagePlacement::place(m_document->pagePointSize(page), printableArea(), m_rule);
    m_lastPlacement = placed;
    const double renderDpi = std::min(m_printer.resolution(), maximumRenderDpi);
    const QSize imageSize(int(std::lround(placed.width() / 72.0 * renderDpi)),
                          int(std::lround(placed.height() / 72.0 * renderDpi)));
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    const QImage image = m_document->render(page, imageSize, options);
    if (image.isNull())
        return false;
    // The painter of a full-page printer counts device pixels from the paper's corner.
    const double pixelsPerPoint = m_printer.resolution() / 72.0;
    const QRectF target(placed.topLeft() * pixelsPerPoint, placed.size() * pixelsPerPoint);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_painter.drawImage(target, image);
    return true;
}

} // namespace quelmora
