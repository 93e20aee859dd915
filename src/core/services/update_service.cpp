#include "services/update_service.h"

#include "net/backend_api.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

namespace quelmora {

QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkForUpdates(const BackendApi &api,
                                                                      QString ownVersion)
{
    const Result<HttpAnswer> answer = co_await api.updateManifest();
    if (!answer || answer->status != 200)
        co_return std::nullopt;
    // The check must never fail its caller, whatever the manifest holds.
    try {
        co_return _announcedUpdate(*answer, ownVersion);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkForUpdates(const BackendApi &api)
{
    return checkForUpdates(api, ownVersion());
}

std::optional<UpdateInfo> UpdateService::_announcedUpdate(const HttpAnswer &answer,
                                                          const QString &ownVersion)
{
    const Result<UpdateManifest> manifest = BackendApi::decodeManifest(answer);
    if (!manifest)
        return std::nullopt;
    if (!_isNewer(manifest->version, ownVersion).value_or(false))
        return std::nullopt;
    // "url" and "notes" count only for a newer version: an older manifest with odd members is
    // simply no update.
    Result<UpdateInfo> info = manifest->toUpdateInfo();
    if (!info)
        return std::nullopt;
    return std::move(info).value();
}

QString UpdateService::ownVersion()
{
    return withoutBuildMetadata(QCoreApplication::applicationVersion());
}

QString UpdateService::withoutBuildMetadata(const QString &version)
{
    const qsizetype plus = version.indexOf(u'+');
    return plus < 0 ? version : version.left(plus);
}

std::optional<bool> UpdateService::_isNewer(const QString &remote, const QString &local)
{
    // Both texts are read in full first: an unreadable piece fails even where no comparison
    // would reach.
    const std::optional<QList<qint64>> remoteNumbers = _versionNumbers(remote);
    const std::optional<QList<qint64>> localNumbers = _versionNumbers(local);
    if (!remoteNumbers || !localNumbers)
        return std::nullopt;
    const qsizetype common = std::min(remoteNumbers->size(), localNumbers->size());
    for (qsizetype i = 0; i < common; ++i) {
        if (remoteNumbers->at(i) != localNumbers->at(i))
            return remoteNumbers->at(i) > localNumbers->at(i);
    }
    // Equal over the common positions: a longer text is not a newer version.
    return false;
}

std::optional<QList<qint64>> UpdateService::_versionNumbers(const QString &version)
{
    QList<qint64> numbers;
    for (const QStringView piece : QStringView(version).split(u'.')) {
        const std::optional<qint64> number = _versionPiece(piece);
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    }
    return numbers;
}

std::optional<qint64> UpdateService::_versionPiece(QStringView piece)
{
    // Only ASCII digits: no sign, no blanks, no other scripts' digits. Leading zeros are fine.
    if (piece.isEmpty())
        return std::nullopt;
    const bool digitsOnly =
        std::all_of(piece.begin(), piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digitsOnly)
        return std::nullopt;
    bool ok = false;
    const qint64 number = piece.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace quelmora
