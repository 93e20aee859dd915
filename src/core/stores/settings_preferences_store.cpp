#include "stores/settings_preferences_store.h"

#include <QSettings>

namespace quelmora {

namespace {

const QString stringsGroup = QStringLiteral("strings");
const QString integersGroup = QStringLiteral("integers");

QString path(const QString &group, const QString &key)
{
    return group + u'/' + key;
}

bool syncAndCheck(QSettings &settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

std::unique_ptr<QSettings> SettingsPreferencesStore::open()
{
    // A fresh QSettings per step picks up what other instances in the process wrote.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organization,
                                       application);
}

QString SettingsPreferencesStore::location()
{
    return open()->fileName();
}

QCoro::Task<std::optional<QString>> SettingsPreferencesStore::readString(QString key)
{
    const QVariant value = open()->value(path(stringsGroup, key));
    // Hand-edited entries may read back as lists or other types; only text counts.
    if (value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<std::optional<qint64>> SettingsPreferencesStore::readInt(QString key)
{
    const QVariant value = open()->value(path(integersGroup, key));
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok)
        co_return std::nullopt;
    co_return number;
}

QCoro::Task<bool> SettingsPreferencesStore::writeString(QString key, QString value)
{
    co_return store(stringsGroup, integersGroup, key, value);
}

QCoro::Task<bool> SettingsPreferencesStore::writeInt(QString key, qint64 value)
{
    co_return store(integersGroup, stringsGroup, key, value);
}

QCoro::Task<bool> SettingsPreferencesStore::remove(QString key)
{
    const auto settings = open();
    settings->remove(path(stringsGroup, key));
    settings->remove(path(integersGroup, key));
    co_return syncAndCheck(*settings);
}

bool SettingsPreferencesStore::store(const QString &group, const QString &otherGroup,
                                     const QString &key, const QVariant &value)
{
    const auto settings = open();
    settings->remove(path(otherGroup, key));
    settings->setValue(path(group, key), value);
    return syncAndCheck(*settings);
}

} // namespace quelmora
