#pragma once

#include "models/update_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class TestUpdateService;

namespace quelmora {

class BackendApi;
struct HttpAnswer;

// Tells whether a newer version of the program has been published. It keeps no state: each
// check reads the manifest anew, and any number of checks may run at once.
class UpdateService
{
public:
    UpdateService() = delete;

    // The published version when it is newer than ownVersion, otherwise nothing. Every failure
    // on the way (no answer, a status other than 200, an unreadable manifest or version) means
    // nothing; the check logs and shows nothing. The api must outlive the check.
    [[nodiscard]] static QCoro::Task<std::optional<UpdateInfo>>
    checkForUpdates(const BackendApi &api, QString ownVersion);
    // The same against the running program's own version.
    [[nodiscard]] static QCoro::Task<std::optional<UpdateInfo>>
    checkForUpdates(const BackendApi &api);

    // The running program's version without build metadata (cut at its first "+").
    [[nodiscard]] static QString ownVersion();
    [[nodiscard]] static QString withoutBuildMetadata(const QString &version);

private:
    friend class ::TestUpdateService;

    // The update a 200 answer announces against ownVersion, if any.
    [[nodiscard]] static std::optional<UpdateInfo> _announcedUpdate(const HttpAnswer &answer,
                                                                    const QString &ownVersion);
    // Whether remote names a newer version than local; nothing when a piece of either text is
    // not a whole number.
    [[nodiscard]] static std::optional<bool> _isNewer(const QString &remote, const QString &local);
    [[nodiscard]] static std::optional<QList<qint64>> _versionNumbers(const QString &version);
    [[nodiscard]] static std::optional<qint64> _versionPiece(QStringView piece);
};

} // namespace quelmora
