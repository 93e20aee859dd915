#include "state/printer_dropdown_state.h"

#include "logging/logger.h"
#include "printing/printing_service.h"
#include "stores/preferences_store.h"

#include <QPointer>
#include <QTimer>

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
    m_relistTimer = new QTimer(this);
    m_relistTimer->setInterval(defaultRelistInterval);
    connect(m_relistTimer, &QTimer::timeout, this, [this] { _loadPrinters(); });
    // Runs on by itself and looks again whether the control still exists after each wait.
    _loadPrinters();
}

void PrinterDropdownState::setRelistInterval(std::chrono::milliseconds interval)
{
    m_relistTimer->setInterval(interval);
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
    m_chosenByOperator = true;
    stopWaiting();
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
    if (m_listing || m_chosenByOperator)
        co_return;
    m_listing = true;
    QPointer<PrinterDropdownState> self(this);
    PrintingService &printing = m_printing;
    PreferencesStore &preferences = m_preferences;
    const QString key = m_storageKey;

    const auto listed = co_await printing.listPrinters();
    if (!self)
        co_return;
    m_listing = false;
    // The operator may have chosen meanwhile: the entries they chose from stay.
    if (m_chosenByOperator)
        co_return;
    if (!listed) {
        const PrintFailure &failure = listed.failure();
        waitForPrinter(failure.reason() == PrintFailure::Reason::ServiceUnreachable
                           ? failure.description()
                           : u"the printers cannot be listed ("_s + failure.description() + u')');
        co_return;
    }
    const QList<PrinterEntry> printers = listed.value();

    m_listing = true;
    const std::optional<QString> remembered = co_await preferences.readString(key);
    if (!self)
        co_return;
    m_listing = false;
    if (m_chosenByOperator)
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
    if (!self)
        co_return;
    if (remembered && !restored) {
        waitForPrinter(u"the remembered printer "_s + *remembered + u" is not available"_s);
        co_return;
    }
    stopWaiting();
    if (restored)
        report(printers.at(*restored));
}

void PrinterDropdownState::waitForPrinter(const QString &why)
{
    if (!m_toldWhyWaiting) {
        m_toldWhyWaiting = true;
        logger->warning(u"Printer selector "_s + m_storageKey + u": "_s + why +
                        u"; listing the printers again every "_s +
                        QString::number(m_relistTimer->interval() / 1000.0) + u" s"_s);
    }
    if (!m_relistTimer->isActive())
        m_relistTimer->start();
}

void PrinterDropdownState::stopWaiting()
{
    m_relistTimer->stop();
}

void PrinterDropdownState::report(std::optional<PrinterEntry> printer) const
{
    const OnChanged onChanged = m_onChanged;
    if (onChanged)
        onChanged(std::move(printer));
}

} // namespace quelmora
