#pragma once

#include "printing/printer_entry.h"
#include "state/dropdown_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace quelmora {

class PreferencesStore;
class PrintingService;

// The printer selector: lists the computer's printers, restores the printer remembered under its
// key, and reports every choice to its owner through a callback while remembering it itself. Its
// entries are "Ninguna" (no printer) followed by the printers in the service's order.
//
// When the listing fails, or the remembered printer is not (yet) among the printers, the
// selector lists again every relist interval until the remembered printer is there (and is then
// selected) or the operator has chosen; why it waits is logged once.
class PrinterDropdownState : public DropdownState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the page that shows it")

public:
    using OnChanged = std::function<void(std::optional<PrinterEntry>)>;

    // The service and the store must outlive the control and the work it starts. Listing the
    // printers starts at once.
    PrinterDropdownState(PrintingService &printing, PreferencesStore &preferences,
                         QString storageKey, OnChanged onChanged, QObject *parent = nullptr);

    static constexpr std::chrono::milliseconds defaultRelistInterval{10000};
    void setRelistInterval(std::chrono::milliseconds interval);

    [[nodiscard]] const QString &storageKey() const { return m_storageKey; }
    [[nodiscard]] const QList<PrinterEntry> &printers() const { return m_printers; }
    [[nodiscard]] std::optional<PrinterEntry> selectedPrinter() const;

    // "Ninguna", then each printer's name.
    [[nodiscard]] QStringList labels() const override;
    // Index into labels(): 0 while no printer is chosen.
    [[nodiscard]] int currentIndex() const override
    {
        return m_selected ? int(*m_selected) + 1 : 0;
    }

    // Selects the entry, tells the owner and remembers it (index 0 forgets the printer).
    void choose(int index) override;

private:
    QCoro::Task<> _loadPrinters();
    // Lists again later, and says once why.
    void waitForPrinter(const QString &why);
    void stopWaiting();
    // Calls the owner from a copy, so that an owner that deletes this control from inside the
    // callback does not pull the function from under its own call.
    void report(std::optional<PrinterEntry> printer) const;

    PrintingService &m_printing;
    PreferencesStore &m_preferences;
    const QString m_storageKey;
    const OnChanged m_onChanged;
    QList<PrinterEntry> m_printers;
    // Index into m_printers, kept rather than the entry so that equal entries stay apart.
    std::optional<qsizetype> m_selected;
    QTimer *m_relistTimer = nullptr;
    bool m_listing = false;
    bool m_chosenByOperator = false;
    bool m_toldWhyWaiting = false;
};

} // namespace quelmora
