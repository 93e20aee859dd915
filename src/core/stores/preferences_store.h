#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quelmora {

// Per-user persistent values by key: strings and integers. Each key holds one kind at a time;
// writing one kind replaces a value of the other kind, and reading a key as the kind it does not
// hold yields none, as does reading a key that is absent or that cannot be read.
// Every step is asynchronous so that callers treat all stores alike and await each one. The
// store must outlive the tasks it returns.
class PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;

    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> readString(QString key) = 0;
    [[nodiscard]] virtual QCoro::Task<std::optional<qint64>> readInt(QString key) = 0;
    // Each change yields whether it was stored.
    virtual QCoro::Task<bool> writeString(QString key, QString value) = 0;
    virtual QCoro::Task<bool> writeInt(QString key, qint64 value) = 0;
    // Removing an absent key succeeds.
    virtual QCoro::Task<bool> remove(QString key) = 0;

protected:
    PreferencesStore() = default;
    PreferencesStore(const PreferencesStore &) = default;
    PreferencesStore &operator=(const PreferencesStore &) = default;
};

} // namespace quelmora
