#pragma once

#include "common/result.h"
#include "printing/direct_print_job.h"
#include "printing/print_failure.h"
#include "printing/printer_entry.h"
#include "state/printer_dropdown_state.h"
#include "state/screen_context.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quelmora {

// The printer test page: a printer selector remembered under "printer_page" and a button that
// prints a one-page test document on the chosen printer without a dialog.
//
// Every press runs on its own, also after the page has gone: the printer chosen last lives in
// a record the press shares with the page, and the rest of what a press needs (overlay,
// printing service) outlives every page.
class PrinterPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the home screen")
    Q_PROPERTY(PrinterDropdownState *printerDropdown READ printerDropdown CONSTANT)

public:
    // Yields the bytes of a PDF document.
    using DocumentSource = std::function<QCoro::Task<Result<QByteArray, PrintFailure>>()>;

    explicit PrinterPageState(ScreenContext context, QObject *parent = nullptr);

    [[nodiscard]] PrinterDropdownState *printerDropdown() { return m_printerDropdown; }
    [[nodiscard]] const std::optional<PrinterEntry> &selectedPrinter() const;
    // Shown to the operator when a press fails.
    [[nodiscard]] static QString failureToast();

    // The test document: one A4 page with "Prueba exitosa!" near its top-left corner.
    [[nodiscard]] QCoro::Task<Result<QByteArray, PrintFailure>> generatePdf() const;
    // Where the test document comes from; the real page by default. A source that fails stands
    // for a document that cannot be built.
    void setDocumentSource(DocumentSource source) { m_documentSource = std::move(source); }

    // The button "Imprimir página de prueba": shows the loading overlay, builds the document,
    // prints it directly on the chosen printer if there is one, and dismisses the overlay. A
    // failure is logged and shown as an error toast instead.
    Q_INVOKABLE void printTestPage();

private:
    struct Selection
    {
        std::optional<PrinterEntry> printer;
    };

    // Started without waiting; never fails towards its caller.
    QCoro::Task<> _printTestPage();

    ScreenContext m_context;
    std::shared_ptr<Selection> m_selection = std::make_shared<Selection>();
    DocumentSource m_documentSource;
    PrinterDropdownState *m_printerDropdown = nullptr;
};

} // namespace quelmora
