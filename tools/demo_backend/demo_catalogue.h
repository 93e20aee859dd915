#pragma once

#include "demo_records.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>

namespace quelmora {

// Two shops, three displays and their printings (and a large third shop when asked). A new order
// waiting to be printed appears on the next display in turn every interval; a printing whose ticket
// was downloaded is reported as printed a little later, as the platform does once the shop confirms
// the print.
class DemoCatalogue : public QObject
{
    Q_OBJECT

public:
    DemoCatalogue(std::chrono::milliseconds newOrderInterval,
                  std::chrono::milliseconds printedDelay, QObject *parent = nullptr);

    // Adds the shop "Sucursal Grande" with displays "Caja 1" to "Caja <displays>", each with
    // rows printed orders. New orders keep going to the first two shops' displays only.
    void addLargeShop(int displays, int rows);

    [[nodiscard]] const QList<DemoShop> &shops() const { return m_shops; }
    [[nodiscard]] bool hasShop(qint64 shopId) const;
    [[nodiscard]] bool hasDisplay(qint64 displayId) const;
    [[nodiscard]] QList<DemoDisplay> displaysOfShop(qint64 shopId) const;
    // Newest first, as the platform lists them.
    [[nodiscard]] QList<DemoPrinting> printingsOfDisplay(qint64 displayId) const;
    [[nodiscard]] const DemoPrinting *printing(qint64 printingId) const;
    [[nodiscard]] const DemoShop *shopOfDisplay(qint64 displayId) const;

    // Starts the countdown to "printed" for a printing still waiting to be printed.
    void noteTicketDownloaded(qint64 printingId);

    // "$ 12.500": pesos with dots between thousands.
    [[nodiscard]] static QString formatAmount(qint64 pesos);

Q_SIGNALS:
    void orderAdded(const quelmora::DemoPrinting &printing);
    void printingPrinted(qint64 printingId);

private:
    void seed();
    DemoPrinting &addPrinting(qint64 displayId, const QDateTime &created, const QString &status);
    void addOrder();
    void markPrinted(qint64 printingId);
    [[nodiscard]] DemoPrinting *findPrinting(qint64 printingId);

    QList<DemoShop> m_shops;
    QList<DemoDisplay> m_displays;
    QList<DemoPrinting> m_printings;
    QSet<qint64> m_printingSoon;
    QTimer m_newOrderTimer;
    std::chrono::milliseconds m_printedDelay;
    // Printing ids never come back, as on the platform: each run of the demo starts above every
    // id an earlier run can have handed out, so a program's print journal never meets an old id.
    qint64 m_nextPrintingId = QDateTime::currentSecsSinceEpoch() * 100;
    int m_nextOrderNumber = 1001;
    qsizetype m_nextDisplayIndex = 0;
    // The displays new orders go to in turn: those of the first two shops.
    qsizetype m_orderDisplayCount = 0;
};

} // namespace quelmora
