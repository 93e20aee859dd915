#include "state/printer_page_state.h"

#include "logging/logger.h"
#include "printing/printing_service.h"
#include "printing/test_page_document.h"
#include "state/loading_overlay_state.h"
#include "stores/remembered_keys.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

void reportFailure(LoadingOverlayState &overlay, const PrintFailure &failure)
{
    logger->error(u"Connection error: "_s + failure.description());
    // Takes the spinner's place, so the overlay does not stay up after a failed press.
    overlay.showErrorToast(PrinterPageState::failureToast());
}

} // namespace

PrinterPageState::PrinterPageState(ScreenContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_documentSource(&TestPageDocument::generate)
{
    m_printerDropdown = new PrinterDropdownState(
        m_context.printing, m_context.preferences, RememberedKeys::printerPage,
        [selection = m_selection](std::optional<PrinterEntry> printer) {
            selection->printer = std::move(printer);
        },
        this);
}

const std::optional<PrinterEntry> &PrinterPageState::selectedPrinter() const
{
    return m_selection->printer;
}

QString PrinterPageState::failureToast()
{
    return u"No se pudo imprimir la página de prueba"_s;
}

QCoro::Task<Result<QByteArray, PrintFailure>> PrinterPageState::generatePdf() const
{
    return m_documentSource();
}

void PrinterPageState::printTestPage()
{
    _printTestPage();
}

// Reads the page only before its first wait.
QCoro::Task<> PrinterPageState::_printTestPage()
{
    const std::shared_ptr<Selection> selection = m_selection;
    const DocumentSource source = m_documentSource;
    LoadingOverlayState &overlay = m_context.loadingOverlay;
    PrintingService &printing = m_context.printing;
    // The page is written on a worker; the program's state may be taken down meanwhile.
    const std::weak_ptr<const void> stateAlive = overlay.lifetime();

    overlay.showLoading();
    const auto document = co_await source();
    if (stateAlive.expired())
        co_return;
    if (!document.isOk()) {
        reportFailure(overlay, document.failure());
        co_return;
    }

    // The printer chosen now, once the document has been built.
    if (selection->printer) {
        DirectPrintJob job = TestPageDocument::printJob(selection->printer->url);
        // Whatever format the service asks for, it gets the A4 page, written anew.
        job.producer = [source](PageFormat) { return source(); };
        const auto printed = co_await printing.directPrint(std::move(job));
        if (stateAlive.expired())
            co_return;
        if (!printed.isOk()) {
            reportFailure(overlay, printed.failure());
            co_return;
        }
    }
    overlay.dismiss();
}

} // namespace quelmora
