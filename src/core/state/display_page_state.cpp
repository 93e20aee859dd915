#include "state/display_page_state.h"

#include "services/poller_service.h"
#include "stores/remembered_keys.h"
#include "tickets/ticket_pipeline.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

const QString statusToPrint = u"to_print"_s;

} // namespace

DisplayPageState::DisplayPageState(qint64 displayId, PollerService &poller, ScreenContext context,
                                   QObject *parent)
    : QObject(parent)
    , m_displayId(displayId)
    , _poller(&poller)
    , m_context(context)
{
    // The copies first: their one read of the store ends before the printer selector has
    // listed the printers and read its own, so the first ticket asks for the remembered number.
    m_copiesDropdown = new CopiesDropdownState(
        m_context.preferences, copiesKey(displayId),
        [this](int copies) { m_context.pipeline.setDisplayCopies(m_displayId, copies); }, this);
    // Before the printer selector, which may report its printer at once.
    m_health = new DisplayHealthState(displayId, m_context.pipeline, m_context.printing,
                                      poller.pollInterval(), this);
    m_printerDropdown = new PrinterDropdownState(
        m_context.printing, m_context.preferences, printerKey(displayId),
        [this](const std::optional<PrinterEntry> &printer) { _onPrinterChanged(printer); }, this);
    connect(&poller, &PollerService::rowsChanged, this, &DisplayPageState::_onPollerUpdate);
    connect(&poller, &PollerService::pollAnswered, m_health, &DisplayHealthState::onPollAnswered);
    connect(&poller, &PollerService::pollFailed, m_health, &DisplayHealthState::onPollFailed);
    // A printer ready again takes its waiting tickets at once rather than after their pauses.
    connect(m_health, &DisplayHealthState::printerProblemEnded, this,
            [this] { m_context.pipeline.tryDisplayNow(m_displayId); });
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
    disconnect(_poller, nullptr, m_health, nullptr);
    _poller->stop();
    _poller = nullptr;
}

QSet<qint64> DisplayPageState::requestedIds() const
{
    QSet<qint64> ids;
    for (const PrintingRow &row : m_rows.rows()) {
        if (row.status == statusToPrint && m_context.pipeline.isTaken(m_displayId, row.id))
            ids.insert(row.id);
    }
    return ids;
}

QString DisplayPageState::printerKey(qint64 displayId)
{
    return RememberedKeys::printerDisplay(displayId);
}

QString DisplayPageState::copiesKey(qint64 displayId)
{
    return RememberedKeys::copiesDisplay(displayId);
}

void DisplayPageState::printPrinting(qint64 printingId)
{
    if (!m_selectedPrinter)
        return;
    for (const PrintingRow &row : m_rows.rows()) {
        if (row.id == printingId) {
            m_context.pipeline.requestManual(m_displayId, row);
            return;
        }
    }
}

void DisplayPageState::_onPrinterChanged(const std::optional<PrinterEntry> &printer)
{
    m_selectedPrinter = printer;
    m_health->setPrinterUrl(printer ? std::optional(printer->url) : std::nullopt);
    m_context.pipeline.setDisplayPrinter(m_displayId,
                                         printer ? std::optional(printer->url) : std::nullopt);
}

void DisplayPageState::_onPollerUpdate()
{
    if (!_poller)
        return;
    const QList<PrintingRow> rows = _poller->rows();
    // An unchanged answer leaves the table alone; its "to_print" rows are still handed on, so
    // that a printer chosen since, or a download that failed, is taken up at this poll.
    if (!rows.isSharedWith(m_polledRows) || rows.isEmpty()) {
        m_rows.setRows(rows);
        m_polledRows = rows;
    }
    for (const PrintingRow &row : rows) {
        if (row.status == statusToPrint)
            _requestHtml(row);
    }
}

void DisplayPageState::_requestHtml(const PrintingRow &row)
{
    // No printer chosen when the printing appears: nothing is asked for.
    if (!m_selectedPrinter)
        return;
    m_context.pipeline.requestAutomatic(m_displayId, row);
}

} // namespace quelmora
