#pragma once

#include "models/record_mismatch.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include <string_view>

namespace quelmora {

// Strict accessors shared by the record factories. Each one either yields the value of the
// required JSON type or throws a RecordMismatch naming the member or position and the reason.
namespace JsonReading {

// "an integer", "a floating-point number", "a string", ... for mismatch descriptions.
[[nodiscard]] QString kindName(const nlohmann::json &value);

// Integers are numbers written without fraction or exponent that fit in 64 signed bits.
[[nodiscard]] bool isInteger(const nlohmann::json &value);

void requireObject(const nlohmann::json &value, const QString &what);
void requireArray(const nlohmann::json &value, const QString &what);

[[nodiscard]] qint64 integerMember(const nlohmann::json &object, std::string_view name);
[[nodiscard]] QString stringMember(const nlohmann::json &object, std::string_view name);
[[nodiscard]] const nlohmann::json &arrayMember(const nlohmann::json &object,
                                                std::string_view name);

// The element at a position the caller has checked to exist: a row's length is checked once by
// its factory rather than on every access.
[[nodiscard]] qint64 integerAt(const nlohmann::json &array, std::size_t position);
[[nodiscard]] QString stringAt(const nlohmann::json &array, std::size_t position);

// Builds one record per element, in order; a mismatch in any element fails the whole list and
// is reported with the element's place, e.g. "shops[2]: member \"id\" is missing".
template<typename Record, typename Factory>
[[nodiscard]] QList<Record> listOf(const nlohmann::json &array, const QString &name,
                                   Factory factory)
{
    QList<Record> records;
    records.reserve(qsizetype(array.size()));
    for (std::size_t index = 0; index < array.size(); ++index) {
        try {
            records.append(factory(array[index]));
        } catch (const RecordMismatch &mismatch) {
            throw mismatch.within(name + u'[' + QString::number(index) + u']');
        }
    }
    return records;
}

} // namespace JsonReading

} // namespace quelmora
