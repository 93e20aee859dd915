#include "models/user.h"

#include "models/json_reading.h"

using namespace Qt::StringLiterals;

namespace quelmora {

User User::fromJson(const nlohmann::json &object)
{
    JsonReading::requireObject(object, u"answer"_s);
    // Required by the answer's form even though nothing uses it.
    [[maybe_unused]] const qint64 id = JsonReading::integerMember(object, "id");
    QString email = JsonReading::stringMember(object, "email");
    QList<Shop> shops = JsonReading::listOf<Shop>(JsonReading::arrayMember(object, "shops"),
                                                  u"shops"_s, &Shop::fromJson);
    return User{std::move(email), std::move(shops)};
}

} // namespace quelmora
