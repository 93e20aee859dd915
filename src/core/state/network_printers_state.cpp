#include "state/network_printers_state.h"

#include "printing/escpos/escpos_address.h"
#include "printing/escpos/network_printers.h"
#include "printing/printing_service.h"
#include "state/display_health_state.h"
#include "stores/preferences_store.h"

#include <QPointer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

const QList<int> paperDots{EscPosAddress::dots80mm, EscPosAddress::dots58mm};

QString key()
{
    return QString::fromLatin1(NetworkPrinters::key);
}

} // namespace

NetworkPrintersState::NetworkPrintersState(PreferencesStore &preferences, PrintingService &printing,
                                           QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_printing(printing)
{
    refresh();
}

QStringList NetworkPrintersState::paperChoices()
{
    return {u"80 mm"_s, u"58 mm"_s};
}

QString NetworkPrintersState::readyText()
{
    return u"Lista"_s;
}

QString NetworkPrintersState::nameMissingText()
{
    return u"Escriba un nombre"_s;
}

QString NetworkPrintersState::nameTakenText()
{
    return u"Ya hay una impresora con ese nombre"_s;
}

QString NetworkPrintersState::addressUnusableText()
{
    return u"Escriba un nombre de equipo o una dirección IP, con :puerto si no es 9100"_s;
}

QString NetworkPrintersState::addressTakenText()
{
    return u"Esa impresora ya está en la lista"_s;
}

QVariantList NetworkPrintersState::printers() const
{
    QVariantList rows;
    for (const PrinterEntry &entry : m_entries) {
        const std::optional<EscPosAddress> address = EscPosAddress::fromUrl(entry.url);
        const qsizetype paper = address ? paperDots.indexOf(address->dots) : -1;
        rows.append(QVariantMap{
            {u"name"_s, entry.name},
            {u"url"_s, entry.url},
            {u"address"_s, address ? address->display() : entry.url},
            {u"paper"_s, paper >= 0 ? paperChoices().at(paper)
                                    : u"%1 puntos"_s.arg(address ? address->dots : 0)},
            {u"status"_s, m_statuses.value(entry.url)},
        });
    }
    return rows;
}

void NetworkPrintersState::refresh()
{
    _load();
}

bool NetworkPrintersState::add(const QString &name, const QString &address, int paper)
{
    const QString trimmed = name.trimmed();
    m_nameError.clear();
    m_addressError.clear();
    if (trimmed.isEmpty())
        m_nameError = nameMissingText();
    for (const PrinterEntry &entry : std::as_const(m_entries)) {
        if (entry.name.compare(trimmed, Qt::CaseInsensitive) == 0)
            m_nameError = nameTakenText();
    }
    const std::optional<EscPosAddress> parsed =
        EscPosAddress::fromTyped(address, paperDots.value(paper, EscPosAddress::dots80mm));
    if (!parsed) {
        m_addressError = addressUnusableText();
    } else {
        for (const PrinterEntry &entry : std::as_const(m_entries)) {
            const std::optional<EscPosAddress> other = EscPosAddress::fromUrl(entry.url);
            if (other && other->host == parsed->host && other->port == parsed->port)
                m_addressError = addressTakenText();
        }
    }
    Q_EMIT errorsChanged();
    if (!m_nameError.isEmpty() || !m_addressError.isEmpty())
        return false;
    m_entries.append(PrinterEntry{parsed->url(), trimmed});
    Q_EMIT printersChanged();
    _store();
    _askStatus(parsed->url());
    return true;
}

void NetworkPrintersState::remove(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_statuses.remove(m_entries.at(index).url);
    m_entries.removeAt(index);
    Q_EMIT printersChanged();
    _store();
}

QCoro::Task<> NetworkPrintersState::_load()
{
    QPointer<NetworkPrintersState> self(this);
    auto reading = m_preferences.readString(key());
    const std::optional<QString> text = co_await std::move(reading);
    if (!self)
        co_return;
    m_entries = NetworkPrinters::fromJson(text.value_or(QString()));
    m_loaded = true;
    Q_EMIT printersChanged();
    for (const PrinterEntry &entry : std::as_const(m_entries))
        _askStatus(entry.url);
}

QCoro::Task<> NetworkPrintersState::_askStatus(QString url)
{
    QPointer<NetworkPrintersState> self(this);
    auto asking = m_printing.printerStatus(url);
    const Result<PrinterStatus, PrintFailure> status = co_await std::move(asking);
    if (!self)
        co_return;
    const QString problem = DisplayHealthState::printerProblemText(status);
    m_statuses.insert(url, problem.isEmpty() ? readyText() : problem);
    Q_EMIT printersChanged();
}

QCoro::Task<> NetworkPrintersState::_store()
{
    QPointer<NetworkPrintersState> self(this);
    auto writing = m_preferences.writeString(key(), NetworkPrinters::toJson(m_entries));
    co_await std::move(writing);
    if (self)
        Q_EMIT stored();
}

} // namespace quelmora
