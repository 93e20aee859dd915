#include "journal/ticket_name.h"

using namespace Qt::StringLiterals;

namespace quelmora {

QString ticketName(const PrintRecord &record)
{
    // One pass, so that an order text holding "%1" stays as it is.
    return u"ticket %1 (order %2) of display %3"_s.arg(
        QString::number(record.printingId), record.order, QString::number(record.displayId));
}

} // namespace quelmora
