#include "state/history_page_state.h"

#include "tickets/ticket_pipeline.h"
#include "logging/logger.h"
#include "models/printing_row.h"
#include "net/backend_api.h"
#include "printing/printing_service.h"
#include "state/my_app_state.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace quelmora {

HistoryPageState::HistoryPageState(ScreenContext context, QObject *parent)
    : ScreenState(parent)
    , m_context(context)
{
    // Before the journal is read: a record written meanwhile is in the list either way.
    connect(&m_context.pipeline, &TicketPipeline::recordChanged, &m_records,
            &HistoryListModel::updateRecord);
    _loadRecords();
    _loadPrinterNames();
    _loadDisplayNames();
}

void HistoryPageState::setOnlyProblems(bool onlyProblems)
{
    if (onlyProblems == m_records.onlyProblems())
        return;
    m_records.setOnlyProblems(onlyProblems);
    Q_EMIT onlyProblemsChanged();
}

void HistoryPageState::reprint(qint64 recordId)
{
    const std::optional<PrintRecord> record = m_records.record(recordId);
    if (!record)
        return;
    PrintingRow printing;
    printing.id = record->printingId;
    printing.order = record->order;
    const std::optional<QString> printer =
        record->printerUrl.isEmpty() ? std::nullopt : std::optional(record->printerUrl);
    logger->info(u"Printing ticket %1 (order %2) of display %3 again from the history"_s.arg(
        QString::number(record->printingId), record->order, QString::number(record->displayId)));
    m_context.pipeline.requestManual(record->displayId, printing, printer, record->id);
}

QCoro::Task<> HistoryPageState::_loadRecords()
{
    QPointer<HistoryPageState> self(this);
    auto reading = m_context.pipeline.records();
    const QList<PrintRecord> records = co_await std::move(reading);
    if (!stillShown(self))
        co_return;
    m_records.addRecords(records);
    m_loaded = true;
    Q_EMIT loadedChanged();
}

QCoro::Task<> HistoryPageState::_loadPrinterNames()
{
    QPointer<HistoryPageState> self(this);
    auto listing = m_context.printing.listPrinters();
    const auto printers = co_await std::move(listing);
    if (!stillShown(self) || !printers.isOk())
        co_return;
    QHash<QString, QString> names;
    for (const PrinterEntry &printer : printers.value())
        names.insert(printer.url, printer.name);
    m_records.setPrinterNames(std::move(names));
}

QCoro::Task<> HistoryPageState::_loadDisplayNames()
{
    QPointer<HistoryPageState> self(this);
    const BackendApi &backend = m_context.backend;
    const QList<Shop> shops =
        m_context.appState.hasUser() ? m_context.appState.user()->shops : QList<Shop>();
    QHash<qint64, QString> names;
    for (const Shop &shop : shops) {
        auto asking = backend.displaysOfShop(shop.id);
        const auto answer = co_await std::move(asking);
        if (!stillShown(self))
            co_return;
        if (!answer.isOk() || answer->status != 200)
            continue;
        const auto displays = BackendApi::decodeDisplays(*answer);
        if (!displays.isOk())
            continue;
        for (const Display &display : displays.value())
            names.insert(display.id, display.name);
        // Names shown as soon as each shop's are known.
        m_records.setDisplayNames(names);
    }
}

} // namespace quelmora
