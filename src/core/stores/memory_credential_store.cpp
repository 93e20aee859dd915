#include "stores/memory_credential_store.h"

namespace quelmora {

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString name)
{
    const auto found = m_secrets.constFind(name);
    if (m_failReads || found == m_secrets.cend())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<bool> MemoryCredentialStore::write(QString name, QString secret)
{
    if (m_failWrites)
        co_return false;
    m_secrets.insert(name, std::move(secret));
    co_return true;
}

QCoro::Task<bool> MemoryCredentialStore::remove(QString name)
{
    if (m_failWrites)
        co_return false;
    m_secrets.remove(name);
    co_return true;
}

} // namespace quelmora
