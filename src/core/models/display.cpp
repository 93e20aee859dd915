#include "models/display.h"

#include "models/json_reading.h"

using namespace Qt::StringLiterals;

namespace quelmora {

Display Display::fromJson(const nlohmann::json &object)
{
    JsonReading::requireObject(object, u"display"_s);
    return Display{JsonReading::integerMember(object, "id"),
                   JsonReading::stringMember(object, "name")};
}

} // namespace quelmora
