#include "stores/memory_preferences_store.h"

namespace quelmora {

QCoro::Task<std::optional<QString>> MemoryPreferencesStore::readString(QString key)
{
    ++m_readCount;
    const auto found = m_values.constFind(key);
    if (found == m_values.cend() || !std::holds_alternative<QString>(*found))
        co_return std::nullopt;
    co_return std::get<QString>(*found);
}

QCoro::Task<std::optional<qint64>> MemoryPreferencesStore::readInt(QString key)
{
    ++m_readCount;
    const auto found = m_values.constFind(key);
    if (found == m_values.cend() || !std::holds_alternative<qint64>(*found))
        co_return std::nullopt;
    co_return std::get<qint64>(*found);
}

QCoro::Task<bool> MemoryPreferencesStore::writeString(QString key, QString value)
{
    m_values.insert(key, std::move(value));
    co_return true;
}

QCoro::Task<bool> MemoryPreferencesStore::writeInt(QString key, qint64 value)
{
    m_values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemoryPreferencesStore::remove(QString key)
{
    m_values.remove(key);
    co_return true;
}

} // namespace quelmora
