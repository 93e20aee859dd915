#include "models/shop.h"

#include "models/json_reading.h"

using namespace Qt::StringLiterals;

namespace quelmora {

Shop Shop::fromJson(const nlohmann::json &object)
{
    JsonReading::requireObject(object, u"shop"_s);
    return Shop{JsonReading::integerMember(object, "id"),
                JsonReading::stringMember(object, "name")};
}

} // namespace quelmora
