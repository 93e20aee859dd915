#pragma once

#include "journal/print_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace quelmora {

// The print journal's records as a CSV table with a header row, one row per record that changed
// at or after `since`, in the order given. Times are UTC in ISO 8601. A ticket's bytes are not
// part of a record and never appear.
[[nodiscard]] QByteArray journalCsv(const QList<PrintRecord> &records, const QDateTime &since);

} // namespace quelmora
