#pragma once

#include "stores/preferences_store.h"

#include <QVariant>

#include <memory>

class QSettings;

namespace quelmora {

// The preferences store on QSettings in the native format and user scope (a .conf file on Linux,
// the registry on Windows). Strings and integers live in separate groups, because the .conf
// format reads every value back as text and would otherwise lose the kind across a restart.
// QSettings answers at once; the tasks complete without waiting.
class SettingsPreferencesStore final : public PreferencesStore
{
public:
    static inline const QString organization = QStringLiteral("Quelmora");
    static inline const QString application = QStringLiteral("quelmora-print-server");

    SettingsPreferencesStore() = default;

    [[nodiscard]] QCoro::Task<std::optional<QString>> readString(QString key) override;
    [[nodiscard]] QCoro::Task<std::optional<qint64>> readInt(QString key) override;
    QCoro::Task<bool> writeString(QString key, QString value) override;
    QCoro::Task<bool> writeInt(QString key, qint64 value) override;
    QCoro::Task<bool> remove(QString key) override;

    // Where the values are kept: a file path, or a registry path on Windows.
    [[nodiscard]] static QString location();

private:
    [[nodiscard]] static std::unique_ptr<QSettings> open();
    // Stores value under key in one group and drops the key from the other group.
    [[nodiscard]] static bool store(const QString &group, const QString &otherGroup,
                                    const QString &key, const QVariant &value);
};

} // namespace quelmora
