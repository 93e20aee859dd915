#pragma once

#include "journal/print_record.h"

#include <QString>

namespace quelmora {

// How the log names a journaled ticket: "ticket <printing> (order <order>) of display <display>".
[[nodiscard]] QString ticketName(const PrintRecord &record);

} // namespace quelmora
