#include "state/printer_dropdown_state.h"

#include "printing/printing_service.h"
#include "stores/preferences_store.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace quelmora {

PrinterDropdownState::PrinterDropdownState(PrintingService &printing, PreferencesStore &preferences,
                                           QString storageKey, OnChanged onChanged, QObject *parent)
    : DropdownState(u"Elige una impresora"_s, u"Impresora"_s, parent)
    , m_printing(printing)
    , m_preferences(preferences)
    , m_storageKey(std::move(storageKey))
    , m_onChanged(std::move(onChanged))
{
    // Runs on by itself and looks again whether the control still exists after each wait.
    _loadPrinters();
}

std::optional<PrinterEntry> PrinterDropdownState::selectedPrinter() const
{
    if (!m_selected)
        return std::nullopt;
    return m_printers.at(*m_selected);
}

QStringList PrinterDropdownState::labels() const
{
    QStringList labels{u"Ninguna"_s};
    labels.reserve(m_printers.size() + 1);
    for (const PrinterEntry &printer : m_printers)
        labels.append(printer.name);
    return labels;
}

void PrinterDropdownState::choose(int index)
{
    if (index < 0 || index > m_printers.size())
        return;
    m_selected = index == 0 ? std::nullopt : std::optional<qsizetype>(index - 1);
    Q_EMIT currentIndexChanged();

    const std::optional<PrinterEntry> chosen = selectedPrinter();
    // The owner may delete this control from its callback; storing needs none of it.
    PreferencesStore &preferences = m_preferences;
    const QString key = m_storageKey;
    report(chosen);
    // Started without waiting: whether the store kept it changes nothing for the choice.
    if (chosen)
        preferences.writeString(key, chosen->url);
    else
        preferences.remove(key);
}

QCoro::Task<> PrinterDropdownState::_loadPrinters()
{
    QPointer<PrinterDropdownState> self(this);
    PrintingService &printing = m_printing;
    PreferencesStore &preferences = m_preferences;
    const QString key = m_storageKey;

    const auto listed = co_await printing.listPrinters();
    // A failed listing leaves "Ninguna" alone on offer; there is nothing for the operator to do.
    if (!self || !listed)
        co_return;
    const QList<PrinterEntry> printers = listed.value();

    const std::optional<QString> remembered = co_await preferences.readString(key);
    if (!self)
        co_return;
    std::optional<qsizetype> restored;
    if (remembered) {
        for (qsizetype i = 0; i < printers.size() && !restored; ++i) {
            if (printers.at(i).url == *remembered)
                restored = i;
        }
    }

    m_printers = printers;
    // Without a match the selection stays as it was and the remembered url stays in the
    // store, so that the printer is found again once it is back.
    if (restored)
        m_selected = restored;
    Q_EMIT labelsChanged();
    // Also without a match: a view resets its index when its entries are replaced.
    if (self)
        Q_EMIT currentIndexChanged();
    if (self && restored)
        report(printers.at(*restored));
}

void PrinterDropdownState::report(std::optional<PrinterEntry> printer) const
{
    const OnChanged onChanged = m_onChanged;
    if (onChanged)
        onChanged(std::move(printer));
}

} // namespace quelmora
