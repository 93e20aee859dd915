#include "net/update_manifest.h"

#include "models/json_reading.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

std::optional<nlohmann::json> memberIfPresent(const nlohmann::json &object, std::string_view name)
{
    const auto found = object.find(name);
    if (found == object.end())
        return std::nullopt;
    return *found;
}

} // namespace

Result<UpdateManifest> UpdateManifest::fromJson(const nlohmann::json &object)
{
    try {
        JsonReading::requireObject(object, u"answer"_s);
        return UpdateManifest{JsonReading::stringMember(object, "version"),
                              memberIfPresent(object, "url"), memberIfPresent(object, "notes")};
    } catch (const RecordMismatch &mismatch) {
        return RequestFailure::recordMismatch(mismatch.description());
    }
}

Result<UpdateInfo> UpdateManifest::toUpdateInfo() const
{
    if (!url)
        return RequestFailure::recordMismatch(u"member \"url\" is missing"_s);
    try {
        QString urlText = JsonReading::stringValue(*url, u"member \"url\""_s);
        QString notesText;
        if (notes && !notes->is_null())
            notesText = JsonReading::stringValue(*notes, u"member \"notes\""_s);
        return UpdateInfo{version, std::move(urlText), std::move(notesText)};
    } catch (const RecordMismatch &mismatch) {
        return RequestFailure::recordMismatch(mismatch.description());
    }
}

} // namespace quelmora
