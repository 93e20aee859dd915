#pragma once

#include "models/update_info.h"
#include "net/result.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace quelmora {

// The members of the update manifest as published. Only "version" is required when reading;
// "url" and "notes" matter only once the version is known to be newer, so they are classified
// while reading and checked by toUpdateInfo(). Nothing of the parsed JSON is kept, so that a
// member of any size or depth costs nothing beyond the parse.
struct UpdateManifest
{
    // A member that needs to be a string only later: its text when it is one, otherwise the
    // mismatch that requiring a string would give ("member \"url\" is null").
    struct LaterString
    {
        enum class Found { AbsentOrNull, String, OtherKind };

        Found found = Found::AbsentOrNull;
        QString text; // the string, or the mismatch description
    };

    QString version;
    LaterString url;
    LaterString notes;

    // The manifest from its parsed JSON: an object whose "version" is a string. Throws
    // RecordMismatch otherwise.
    [[nodiscard]] static UpdateManifest fromJson(const nlohmann::json &object);

    // The update described: "url" must be a string, "notes" a string, null or absent ("").
    [[nodiscard]] Result<UpdateInfo> toUpdateInfo() const;
};

} // namespace quelmora
