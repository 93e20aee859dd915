#pragma once

#include "printing/printer_entry.h"

#include <QList>
#include <QString>

namespace quelmora {

// The network receipt printers the operator added, as kept in the preferences: under key, a
// string holding a JSON array of {"name", "url"} objects in the order they were added.
class NetworkPrinters
{
public:
    static constexpr auto key = "network_printers";

    NetworkPrinters() = delete;

    // The entries with a name and a usable printer url; anything else in the text is skipped.
    [[nodiscard]] static QList<PrinterEntry> fromJson(const QString &text);
    [[nodiscard]] static QString toJson(const QList<PrinterEntry> &printers);
};

} // namespace quelmora
