#include "models/printing_row.h"

#include "models/json_reading.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {
constexpr std::size_t requiredLength = 6;
}

PrintingRow PrintingRow::fromJson(const nlohmann::json &row)
{
    JsonReading::requireArray(row, u"row"_s);
    if (row.size() < requiredLength)
        throw RecordMismatch(
            u"row has %1 elements, %2 needed"_s.arg(row.size()).arg(requiredLength));
    PrintingRow printing;
    printing.dateTime = JsonReading::stringAt(row, 0);
    printing.order = JsonReading::stringAt(row, 1);
    printing.amount = JsonReading::stringAt(row, 2);
    // Position 3 carries nothing the program uses, but a row without it is malformed.
    [[maybe_unused]] const QString unused = JsonReading::stringAt(row, 3);
    printing.status = JsonReading::stringAt(row, 4);
    printing.id = JsonReading::integerAt(row, 5);
    return printing;
}

} // namespace quelmora
