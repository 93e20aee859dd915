#pragma once

#include "common/result.h"
#include "printing/page_placement.h"
#include "printing/print_failure.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QPdfDocument>

#include <memory>

class QPrinter;

namespace quelmora {

// Prints a PDF document on a QPrinter for printers that cannot be handed the PDF as it is
// (Windows' spooler): Qt PDF renders each page to an image, which is drawn on the printer's
// paper by the placement rule. Nothing here is Windows-only; on Linux, Qt's print support
// hands the result to CUPS.
//
// The steps are separate so that the printer's job exists (begin()) before the pages are sent
// (renderPages()): the spooler's job id can be written down in between. Blocking: run it on a
// worker thread, one renderer per job, each step after the other.
class PdfPrinterRenderer
{
public:
    PdfPrinterRenderer(QPrinter &printer, PagePlacement::Rule rule);
    ~PdfPrinterRenderer();
    PdfPrinterRenderer(const PdfPrinterRenderer &) = delete;
    PdfPrinterRenderer &operator=(const PdfPrinterRenderer &) = delete;

    // Reads the document; fails when Qt PDF cannot read it or it has no page.
    [[nodiscard]] Result<bool, PrintFailure> load(const QByteArray &pdf);

    // Chooses the paper for the first page and opens the printer's document, which is where a
    // printing system creates its job.
    [[nodiscard]] Result<bool, PrintFailure> begin();

    // Draws every page, each on a new sheet, and closes the document: the job is then complete
    // in the printing system.
    [[nodiscard]] Result<bool, PrintFailure> renderPages();

    // Abandons a document that was begun: the printing system discards its job.
    void abort();

    // Where the last page drawn was placed, in points on the paper.
    [[nodiscard]] QRectF lastPlacement() const { return m_lastPlacement; }

    // Pages are rendered at the printer's resolution, never finer than this: a thermal
    // printer has 203 dpi, and an A4 page at 300 dpi is already a 35 MB image.
    static constexpr int maximumRenderDpi = 300;

private:
    [[nodiscard]] QRectF printableArea() const;
    [[nodiscard]] bool renderPage(int page);

    QPrinter &m_printer;
    PagePlacement::Rule m_rule;
    QBuffer m_source;
    // Created on the thread that renders; QPdfDocument is a QObject.
    std::unique_ptr<QPdfDocument> m_document;
    QPainter m_painter;
    QRectF m_lastPlacement;
};

} // namespace quelmora
