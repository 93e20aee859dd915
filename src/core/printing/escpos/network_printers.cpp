/*
 * Converts the operator's printer list between its stored JSON text and PrinterEntry values,
 * checking entries only when they are read.
 */
#include "printing/escpos/network_printers.h"

#include "printing/escpos/escpos_address.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace quelmora {

QList<PrinterEntry> NetworkPrinters::fromJson(const QString &text)
{
    QList<PrinterEntry> printers;
    // Text that is not a JSON array gives an empty array here, so it yields an empty list rather
    // than an error.
    const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        PrinterEntry entry{object.value(u"url"_s).toString(), object.value(u"name"_s).toString()};
        // A value that is not an object, or lacks a string name, arrives with an empty name and is
        // dropped here. Trimming serves the test only: " Bar " is kept with its spaces.
        if (entry.name.trimmed().isEmpty() || !EscPosAddress::fromUrl(entry.url))
            continue;
        printers.append(std::move(entry));
    }
    return printers;
}

QString NetworkPrinters::toJson(const QList<PrinterEntry> &printers)
{
    QJsonArray array;
    for (const PrinterEntry &printer : printers)
        array.append(QJsonObject{{u"name"_s, printer.name}, {u"url"_s, printer.url}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace quelmora
