#pragma once

#include "stores/preferences_store.h"

#include <QHash>

#include <variant>

namespace quelmora {

// The preferences store in memory, for tests: same rules as the persistent one, nothing kept
// beyond the object's life. Every step completes at once.
class MemoryPreferencesStore final : public PreferencesStore
{
public:
    MemoryPreferencesStore() = default;

    [[nodiscard]] QCoro::Task<std::optional<QString>> readString(QString key) override;
    [[nodiscard]] QCoro::Task<std::optional<qint64>> readInt(QString key) override;
    QCoro::Task<bool> writeString(QString key, QString value) override;
    QCoro::Task<bool> writeInt(QString key, qint64 value) override;
    QCoro::Task<bool> remove(QString key) override;

    // Whether key holds a value of either kind, for tests that check what was stored.
    [[nodiscard]] bool contains(const QString &key) const { return m_values.contains(key); }
    // Reads of either kind so far, for tests that check that nothing was read.
    [[nodiscard]] int readCount() const { return m_readCount; }

private:
    int m_readCount = 0;
    QHash<QString, std::variant<QString, qint64>> m_values;
};

} // namespace quelmora
