#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quelmora {

// Per-user secret strings by name. Secrets never pass through logs or plain files. A store that
// cannot be read counts as holding nothing, so a read yields none both for a missing name and for
// a failure. The store must outlive the tasks it returns.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    // Yields false when the secret could not be stored, so that the caller can say so.
    virtual QCoro::Task<bool> write(QString name, QString secret) = 0;
    // Removing a name that holds nothing succeeds.
    virtual QCoro::Task<bool> remove(QString name) = 0;

protected:
    CredentialStore() = default;
    CredentialStore(const CredentialStore &) = default;
    CredentialStore &operator=(const CredentialStore &) = default;
};

} // namespace quelmora
