#include "models/json_reading.h"

#include <limits>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace quelmora {

namespace JsonReading {
namespace {

QString quoted(std::string_view name)
{
    return u'"' + QString::fromUtf8(name.data(), qsizetype(name.size())) + u'"';
}

// Names a member or a position for a mismatch description. Built only when a mismatch is
// reported, as building it for every value read would dominate the cost of reading records.
struct Place
{
    std::string_view member;
    std::size_t position = 0;

    [[nodiscard]] QString text() const
    {
        return member.empty() ? u"position "_s + QString::number(position)
                              : u"member "_s + quoted(member);
    }
};

QString wrongKind(const QString &what, const json &value, QLatin1StringView wanted)
{
    if (value.is_null())
        return what + u" is null"_s;
    return what + u" is not "_s + wanted + u" (found "_s + kindName(value) + u')';
}

qint64 requireInteger(const json &value, const Place &place)
{
    if (isInteger(value))
        return value.get<qint64>();
    if (value.is_number_unsigned())
        throw RecordMismatch(place.text() + u" is out of the 64-bit integer range"_s);
    throw RecordMismatch(wrongKind(place.text(), value, "an integer"_L1));
}

QString requireString(const json &value, const Place &place)
{
    if (!value.is_string())
        throw RecordMismatch(wrongKind(place.text(), value, "a string"_L1));
    return QString::fromStdString(value.get_ref<const std::string &>());
}

const json &requireMember(const json &object, std::string_view name)
{
    const auto found = object.find(name);
    if (found == object.end())
        throw RecordMismatch(u"member "_s + quoted(name) + u" is missing"_s);
    return *found;
}

} // namespace

QString kindName(const json &value)
{
    switch (value.type()) {
    case json::value_t::null:
        return u"null"_s;
    case json::value_t::object:
        return u"an object"_s;
    case json::value_t::array:
        return u"an array"_s;
    case json::value_t::string:
        return u"a string"_s;
    case json::value_t::boolean:
        return u"a boolean"_s;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return u"an integer"_s;
    case json::value_t::number_float:
        return u"a floating-point number"_s;
    case json::value_t::binary:
    case json::value_t::discarded:
        break;
    }
    return u"an unknown value"_s;
}

bool isInteger(const json &value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
    return value.is_number_integer();
}

void requireObject(const json &value, const QString &what)
{
    if (!value.is_object())
        throw RecordMismatch(wrongKind(what, value, "an object"_L1));
}

void requireArray(const json &value, const QString &what)
{
    if (!value.is_array())
        throw RecordMismatch(wrongKind(what, value, "an array"_L1));
}

qint64 integerMember(const json &object, std::string_view name)
{
    return requireInteger(requireMember(object, name), Place{name});
}

QString stringMember(const json &object, std::string_view name)
{
    return requireString(requireMember(object, name), Place{name});
}

const json &arrayMember(const json &object, std::string_view name)
{
    const json &value = requireMember(object, name);
    requireArray(value, u"member "_s + quoted(name));
    return value;
}

qint64 integerAt(const json &array, std::size_t position)
{
    Q_ASSERT(position < array.size());
    return requireInteger(array[position], Place{{}, position});
}

QString stringAt(const json &array, std::size_t position)
{
    Q_ASSERT(position < array.size());
    return requireString(array[position], Place{{}, position});
}

} // namespace JsonReading

} // namespace quelmora
