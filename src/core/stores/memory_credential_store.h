#pragma once

#include "stores/credential_store.h"

#include <QHash>

namespace quelmora {

// The credential store in memory, for tests. It can be told to fail: a failing read yields none,
// as an unreadable keychain does; a failing write or remove yields false and changes nothing.
// Every step completes at once.
class MemoryCredentialStore final : public CredentialStore
{
public:
    MemoryCredentialStore() = default;

    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<bool> write(QString name, QString secret) override;
    QCoro::Task<bool> remove(QString name) override;

    void setFailReads(bool fail) { m_failReads = fail; }
    void setFailWrites(bool fail) { m_failWrites = fail; }

    // Whether name holds a secret, looked at directly whatever the failure settings.
    [[nodiscard]] bool contains(const QString &name) const { return m_secrets.contains(name); }

private:
    QHash<QString, QString> m_secrets;
    bool m_failReads = false;
    bool m_failWrites = false;
};

} // namespace quelmora
