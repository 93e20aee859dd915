#pragma once

#include "demo_records.h"

#include <QByteArray>
#include <QString>

namespace quelmora {

// A receipt-sized PDF ticket for one printing, as the admin site renders it: the shop, the
// order number, the customer, the date and the amount, in Helvetica.
class TicketPdf
{
public:
    TicketPdf(const DemoPrinting &printing, QString shopName);

    // The PDF document; empty when the PDF library failed.
    [[nodiscard]] QByteArray render() const;

private:
    DemoPrinting m_printing;
    QString m_shopName;
};

} // namespace quelmora
