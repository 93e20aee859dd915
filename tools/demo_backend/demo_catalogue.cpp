#include "demo_catalogue.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

const std::array customers = {u"Ana Gómez"_s,    u"Bruno Díaz"_s,   u"Carla Núñez"_s,
                              u"Diego Ríos"_s,   u"Elena Suárez"_s, u"Federico Paz"_s,
                              u"Gabriela Luna"_s};

} // namespace

DemoCatalogue::DemoCatalogue(std::chrono::milliseconds newOrderInterval,
                             std::chrono::milliseconds printedDelay, QObject *parent)
    : QObject(parent)
    , m_printedDelay(printedDelay)
{
    seed();
    m_newOrderTimer.setInterval(newOrderInterval);
    connect(&m_newOrderTimer, &QTimer::timeout, this, &DemoCatalogue::addOrder);
    m_newOrderTimer.start();
}

bool DemoCatalogue::hasShop(qint64 shopId) const
{
    return std::any_of(m_shops.cbegin(), m_shops.cend(),
                       [shopId](const DemoShop &shop) { return shop.id == shopId; });
}

bool DemoCatalogue::hasDisplay(qint64 displayId) const
{
    return std::any_of(m_displays.cbegin(), m_displays.cend(),
                       [displayId](const DemoDisplay &display) { return display.id == displayId; });
}

QList<DemoDisplay> DemoCatalogue::displaysOfShop(qint64 shopId) const
{
    QList<DemoDisplay> result;
    std::copy_if(m_displays.cbegin(), m_displays.cend(), std::back_inserter(result),
                 [shopId](const DemoDisplay &display) { return display.shopId == shopId; });
    return result;
}

QList<DemoPrinting> DemoCatalogue::printingsOfDisplay(qint64 displayId) const
{
    QList<DemoPrinting> result;
    for (auto it = m_printings.crbegin(); it != m_printings.crend(); ++it) {
        if (it->displayId == displayId)
            result.append(*it);
    }
    return result;
}

const DemoPrinting *DemoCatalogue::printing(qint64 printingId) const
{
    const auto found = std::find_if(
        m_printings.cbegin(), m_printings.cend(),
        [printingId](const DemoPrinting &printing) { return printing.id == printingId; });
    return found == m_printings.cend() ? nullptr : &*found;
}

const DemoShop *DemoCatalogue::shopOfDisplay(qint64 displayId) const
{
    for (const DemoDisplay &display : m_displays) {
        if (display.id != displayId)
            continue;
        for (const DemoShop &shop : m_shops) {
            if (shop.id == display.shopId)
                return &shop;
        }
    }
    return nullptr;
}

void DemoCatalogue::noteTicketDownloaded(qint64 printingId)
{
    const DemoPrinting *found = printing(printingId);
    if (!found || found->status != u"to_print"_s || m_printingSoon.contains(printingId))
        return;
    m_printingSoon.insert(printingId);
    QTimer::singleShot(m_printedDelay, this, [this, printingId] { markPrinted(printingId); });
}

QString DemoCatalogue::formatAmount(qint64 pesos)
{
    QString digits = QString::number(pesos);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u'.');
    return u"$ "_s + digits;
}

void DemoCatalogue::seed()
{
    m_shops = {{1, u"Panadería Centro"_s}, {2, u"Café del Puerto"_s}};
    m_displays = {{7, 1, u"Mostrador"_s}, {8, 1, u"Cocina"_s}, {12, 2, u"Barra"_s}};
    m_orderDisplayCount = m_displays.size();
    // A short history of printed orders on every display, and one order waiting on the first,
    // so that the program has something to print as soon as it polls.
    const QDateTime now = QDateTime::currentDateTime();
    for (int minutesAgo : {95, 80, 62, 41, 23, 9}) {
        const DemoDisplay &display = m_displays[m_nextDisplayIndex];
        m_nextDisplayIndex = (m_nextDisplayIndex + 1) % m_orderDisplayCount;
        addPrinting(display.id, now.addSecs(-60 * minutesAgo), u"printed"_s);
    }
    addPrinting(m_displays.first().id, now.addSecs(-60), u"to_print"_s);
}

void DemoCatalogue::addLargeShop(int displays, int rows)
{
    if (displays <= 0)
        return;
    constexpr qint64 shopId = 3;
    constexpr qint64 firstDisplayId = 100;
    m_shops.append({shopId, u"Sucursal Grande"_s});
    const QDateTime now = QDateTime::currentDateTime();
    for (int index = 0; index < displays; ++index) {
        const DemoDisplay display{firstDisplayId + index, shopId, u"Caja %1"_s.arg(index + 1)};
        m_displays.append(display);
        // Oldest first, one a minute, so that the newest is a minute old.
        for (int row = rows; row > 0; --row)
            addPrinting(display.id, now.addSecs(-60 * row), u"printed"_s);
    }
}

DemoPrinting &DemoCatalogue::addPrinting(qint64 displayId, const QDateTime &created,
                                         const QString &status)
{
    QRandomGenerator *random = QRandomGenerator::global();
    DemoPrinting printing;
    printing.id = m_nextPrintingId++;
    printing.displayId = displayId;
    printing.created = created;
    printing.order = u"#%1"_s.arg(m_nextOrderNumber++);
    printing.amount = 100 * random->bounded(15, 600); // $ 1.500 to $ 59.900
    printing.customer = customers.at(random->bounded(int(customers.size())));
    printing.status = status;
    m_printings.append(printing);
    return m_printings.last();
}

void DemoCatalogue::addOrder()
{
    const DemoDisplay &display = m_displays[m_nextDisplayIndex];
    m_nextDisplayIndex = (m_nextDisplayIndex + 1) % m_orderDisplayCount;
    const DemoPrinting &added =
        addPrinting(display.id, QDateTime::currentDateTime(), u"to_print"_s);
    Q_EMIT orderAdded(added);
}

void DemoCatalogue::markPrinted(qint64 printingId)
{
    m_printingSoon.remove(printingId);
    if (DemoPrinting *found = findPrinting(printingId)) {
        found->status = u"printed"_s;
        Q_EMIT printingPrinted(printingId);
    }
}

DemoPrinting *DemoCatalogue::findPrinting(qint64 printingId)
{
    const auto found = std::find_if(
        m_printings.begin(), m_printings.end(),
        [printingId](const DemoPrinting &printing) { return printing.id == printingId; });
    return found == m_printings.end() ? nullptr : &*found;
}

} // namespace quelmora
