#include "state/display_page_state.h"

#include "logging/logger.h"
#include "net/backend_api.h"
#include "printing/printing_service.h"
#include "services/poller_service.h"
#include "stores/remembered_keys.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

const QString statusToPrint = u"to_print"_s;

void logConnectionError(const QString &description)
{
    logger->error(u"Connection error: "_s + description);
}

} // namespace

DisplayPageState::DisplayPageState(qint64 displayId, PollerService &poller, ScreenContext context,
                                   QObject *parent)
    : QObject(parent)
    , m_displayId(displayId)
    , _poller(&poller)
    , m_context(context)
{
    m_printerDropdown = new PrinterDropdownState(
        m_context.printing, m_context.preferences, printerKey(displayId),
        [this](const std::optional<PrinterEntry> &printer) { _onPrinterChanged(printer); }, this);
    connect(&poller, &PollerService::rowsChanged, this, &DisplayPageState::_onPollerUpdate);
    poller.start();
}

DisplayPageState::~DisplayPageState()
{
    detachPoller();
}

void DisplayPageState::detachPoller()
{
    if (!_poller)
        return;
    disconnect(_poller, &PollerService::rowsChanged, this, &DisplayPageState::_onPollerUpdate);
    _poller->stop();
    _poller = nullptr;
}

const std::optional<PrinterEntry> &DisplayPageState::selectedPrinter() const
{
    return m_dispatch->selectedPrinter;
}

const QSet<qint64> &DisplayPageState::requestedIds() const
{
    return m_dispatch->requestedIds;
}

QString DisplayPageState::printerKey(qint64 displayId)
{
    return RememberedKeys::printerDisplay(displayId);
}

DirectPrintJob DisplayPageState::ticketJob(const QString &printerUrl, QByteArray pdf)
{
    DirectPrintJob job;
    job.printerUrl = printerUrl;
    job.jobName = u"Document"_s;
    job.pageFormat = PageFormat::a4(2.0);
    job.dynamicLayout = true;
    job.usePrinterSettings = false;
    job.outputType = DirectPrintJob::OutputType::Generic;
    job.forceCustomPrintPaperSize = false;
    job.producer = DirectPrintJob::fixedDocument(std::move(pdf));
    return job;
}

void DisplayPageState::printRow(int row)
{
    if (row < 0 || row >= m_rows.rows().size())
        return;
    _requestHtml(m_rows.rows().at(row));
}

void DisplayPageState::_onPrinterChanged(const std::optional<PrinterEntry> &printer)
{
    m_dispatch->selectedPrinter = printer;
}

void DisplayPageState::_onPollerUpdate()
{
    if (!_poller)
        return;
    const QList<PrintingRow> rows = _poller->rows();
    m_rows.setRows(rows);
    for (const PrintingRow &row : rows) {
        if (row.status != statusToPrint || m_dispatch->requestedIds.contains(row.id))
            continue;
        m_dispatch->requestedIds.insert(row.id);
        _requestHtml(row);
    }
}

// Reads the page only before its first wait: what it needs afterwards is the shared dispatch
// record and the services, which outlive every page.
QCoro::Task<> DisplayPageState::_requestHtml(PrintingRow row)
{
    const std::shared_ptr<Dispatch> dispatch = m_dispatch;
    const BackendApi &backend = m_context.backend;
    PrintingService &printing = m_context.printing;

    if (!dispatch->selectedPrinter) {
        dispatch->requestedIds.remove(row.id);
        co_return;
    }

    const auto answer = co_await backend.ticketPdf(row.id);
    if (!answer.isOk()) {
        logConnectionError(answer.failure().description());
        dispatch->requestedIds.remove(row.id);
        co_return;
    }
    if (answer->status != 200) {
        dispatch->requestedIds.remove(row.id);
        const auto body = answer->textForLog();
        if (!body.isOk()) {
            logConnectionError(body.failure().description());
            co_return;
        }
        logger->warning(u"Error "_s + QString::number(answer->status) + u". Error message: "_s +
                        body.value());
        co_return;
    }

    // The printer selected now, when the ticket has arrived.
    if (!dispatch->selectedPrinter) {
        logConnectionError(u"no printer selected when ticket %1 arrived"_s.arg(row.id));
        dispatch->requestedIds.remove(row.id);
        co_return;
    }
    const auto printed =
        co_await printing.directPrint(ticketJob(dispatch->selectedPrinter->url, answer->body));
    // A job that ended without printing keeps its id: it was handed over once already.
    if (!printed.isOk()) {
        logConnectionError(printed.failure().description());
        dispatch->requestedIds.remove(row.id);
    }
}

} // namespace quelmora
