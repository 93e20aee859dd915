#pragma once

#include "models/printing_row.h"
#include "printing/printer_entry.h"
#include "state/copies_dropdown_state.h"
#include "state/display_health_state.h"
#include "state/printer_dropdown_state.h"
#include "state/printing_row_list_model.h"
#include "state/screen_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <optional>

class TestDisplayPageState;

namespace quelmora {

class PollerService;

// One display's tab: its printer, its table of printings, and the automatic printing of every
// printing the backend lists as "to_print".
//
// The page hands those printings to the program's ticket pipeline, which decides from its
// journal whether they were taken on already (by this page, an earlier page of the display or
// an earlier run) and prints each once. The page tells the pipeline every printer chosen on
// it, so a ticket that arrives after the page is gone still prints on the printer chosen last.
class DisplayPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the displays screen")
    Q_PROPERTY(qint64 displayId READ displayId CONSTANT)
    Q_PROPERTY(PrinterDropdownState *printerDropdown READ printerDropdown CONSTANT)
    Q_PROPERTY(CopiesDropdownState *copiesDropdown READ copiesDropdown CONSTANT)
    Q_PROPERTY(PrintingRowListModel *rows READ rows CONSTANT)
    Q_PROPERTY(DisplayHealthState *health READ health CONSTANT)

public:
    // Subscribes to the poller and starts it. The poller must outlive the page; its owner
    // releases it after the page has gone.
    DisplayPageState(qint64 displayId, PollerService &poller, ScreenContext context,
                     QObject *parent = nullptr);
    // Unsubscribes from the poller and stops it; ticket requests in flight go on.
    ~DisplayPageState() override;

    // What removing the page does to its poller, ahead of the page's deferred deletion: the
    // page unsubscribes and stops the poller. The page shows its last rows until it goes.
    void detachPoller();

    [[nodiscard]] qint64 displayId() const { return m_displayId; }
    [[nodiscard]] PrinterDropdownState *printerDropdown() { return m_printerDropdown; }
    // "Copias": how many copies of each ticket the display prints.
    [[nodiscard]] CopiesDropdownState *copiesDropdown() { return m_copiesDropdown; }
    [[nodiscard]] PrintingRowListModel *rows() { return &m_rows; }
    // The status line between the printer selector and the table.
    [[nodiscard]] DisplayHealthState *health() { return m_health; }

    [[nodiscard]] const std::optional<PrinterEntry> &selectedPrinter() const
    {
        return m_selectedPrinter;
    }
    // The "to_print" printings of the table that automatic printing has taken on.
    [[nodiscard]] QSet<qint64> requestedIds() const;

    // The print button of a table row: prints the printing with that id again, whatever its
    // status. Named by id, so that a list replaced before the press cannot change the order.
    Q_INVOKABLE void printPrinting(qint64 printingId);

    // The storage keys of a display's printer and copies.
    [[nodiscard]] static QString printerKey(qint64 displayId);
    [[nodiscard]] static QString copiesKey(qint64 displayId);

private:
    friend class ::TestDisplayPageState;

    void _onPollerUpdate();
    void _onPrinterChanged(const std::optional<PrinterEntry> &printer);
    // Hands a printing to automatic printing, unless no printer is chosen.
    void _requestHtml(const PrintingRow &row);

    const qint64 m_displayId;
    QPointer<PollerService> _poller;
    ScreenContext m_context;
    std::optional<PrinterEntry> m_selectedPrinter;
    PrintingRowListModel m_rows;
    // The poller's list last shown: an unchanged poll hands over the same list again.
    QList<PrintingRow> m_polledRows;
    PrinterDropdownState *m_printerDropdown = nullptr;
    CopiesDropdownState *m_copiesDropdown = nullptr;
    DisplayHealthState *m_health = nullptr;
};

} // namespace quelmora
