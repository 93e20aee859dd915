#pragma once

#include "models/printing_row.h"
#include "printing/direct_print_job.h"
#include "printing/printer_entry.h"
#include "state/printer_dropdown_state.h"
#include "state/printing_row_list_model.h"
#include "state/screen_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class TestDisplayPageState;

namespace quelmora {

class PollerService;

// One display's tab: its printer, its table of printings, and the automatic printing of every
// printing the backend lists as "to_print" that this page has not sent yet.
//
// The selected printer and the requested ids live in a dispatch record that every ticket
// request in flight shares with the page, so a request that ends after the page is gone still
// prints on the printer chosen last on that page and still forgets its id on failure, without
// touching the page itself.
class DisplayPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the displays screen")
    Q_PROPERTY(qint64 displayId READ displayId CONSTANT)
    Q_PROPERTY(PrinterDropdownState *printerDropdown READ printerDropdown CONSTANT)
    Q_PROPERTY(PrintingRowListModel *rows READ rows CONSTANT)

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
    [[nodiscard]] PrintingRowListModel *rows() { return &m_rows; }

    [[nodiscard]] const std::optional<PrinterEntry> &selectedPrinter() const;
    [[nodiscard]] const QSet<qint64> &requestedIds() const;

    // The print button of a table row: prints that printing again, whatever its status.
    Q_INVOKABLE void printRow(int row);

    // The storage key of a display's printer choice.
    [[nodiscard]] static QString printerKey(qint64 displayId);
    // The direct print of a downloaded ticket on printerUrl.
    [[nodiscard]] static DirectPrintJob ticketJob(const QString &printerUrl, QByteArray pdf);

private:
    friend class ::TestDisplayPageState;

    struct Dispatch
    {
        std::optional<PrinterEntry> selectedPrinter;
        QSet<qint64> requestedIds;
    };

    void _onPollerUpdate();
    void _onPrinterChanged(const std::optional<PrinterEntry> &printer);
    // Downloads the printing's ticket and prints it; never fails towards its caller and is
    // never awaited.
    QCoro::Task<> _requestHtml(PrintingRow row);

    const qint64 m_displayId;
    QPointer<PollerService> _poller;
    ScreenContext m_context;
    std::shared_ptr<Dispatch> m_dispatch = std::make_shared<Dispatch>();
    PrintingRowListModel m_rows;
    PrinterDropdownState *m_printerDropdown = nullptr;
};

} // namespace quelmora
