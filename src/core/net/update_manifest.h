#pragma once

#include "models/update_info.h"
#include "net/result.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace quelmora {

// The members of the update manifest as published. Only "version" is checked when reading;
// "url" and "notes" matter only once the version is known to be newer, so they are kept as
// found (nothing when absent) and checked by toUpdateInfo().
struct UpdateManifest
{
    QString version;
    std::optional<nlohmann::json> url;
    std::optional<nlohmann::json> notes;

    // The manifest from its parsed JSON: an object whose "version" is a string.
    [[nodiscard]] static Result<UpdateManifest> fromJson(const nlohmann::json &object);

    // The update described: "url" must be a string, "notes" a string, null or absent ("").
    [[nodiscard]] Result<UpdateInfo> toUpdateInfo() const;
};

} // namespace quelmora
