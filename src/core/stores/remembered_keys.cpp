#include "stores/remembered_keys.h"

namespace quelmora::RememberedKeys {

QString printerDisplay(qint64 displayId)
{
    return QStringLiteral("printer_display_") + QString::number(displayId);
}

QString copiesDisplay(qint64 displayId)
{
    return QStringLiteral("copies_display_") + QString::number(displayId);
}

} // namespace quelmora::RememberedKeys
