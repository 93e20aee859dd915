#pragma once

#include <QMetaType>
#include <QString>

namespace quelmora {

// One printer as the printing service lists it. The url identifies the printer to the service
// and is what gets remembered; the name is what the operator reads.
struct PrinterEntry
{
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)

public:
    QString url;
    QString name;

    friend bool operator==(const PrinterEntry &, const PrinterEntry &) = default;
};

} // namespace quelmora

Q_DECLARE_METATYPE(quelmora::PrinterEntry)
