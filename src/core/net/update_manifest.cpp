#include "net/update_manifest.h"

#include "models/json_reading.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

using LaterString = UpdateManifest::LaterString;

// Only the member's kind is looked at, never copied: it may be arbitrarily large or deep.
LaterString readLater(const nlohmann::json &object, std::string_view name)
{
    try {
        return {LaterString::Found::String, JsonReading::stringMember(object, name)};
    } catch (const RecordMismatch &mismatch) {
        const auto found = object.find(name);
        const bool absentOrNull = found == object.end() || found->is_null();
        return {absentOrNull ? LaterString::Found::AbsentOrNull : LaterString::Found::OtherKind,
                mismatch.description()};
    }
}

} // namespace

UpdateManifest UpdateManifest::fromJson(const nlohmann::json &object)
{
    JsonReading::requireObject(object, u"answer"_s);
    return UpdateManifest{JsonReading::stringMember(object, "version"), readLater(object, "url"),
                          readLater(object, "notes")};
}

Result<UpdateInfo> UpdateManifest::toUpdateInfo() const
{
    if (url.found != LaterString::Found::String)
        return RequestFailure::recordMismatch(url.text);
    switch (notes.found) {
    case LaterString::Found::AbsentOrNull:
        return UpdateInfo{version, url.text, QString()};
    case LaterString::Found::String:
        return UpdateInfo{version, url.text, notes.text};
    case LaterString::Found::OtherKind:
        break;
    }
    return RequestFailure::recordMismatch(notes.text);
}

} // namespace quelmora
