#pragma once

#include "stores/credential_store.h"

namespace QKeychain {
class Job;
}

namespace quelmora {

// The credential store on the platform's keychain through QtKeychain: the Secret Service on
// Linux, the Credential Manager on Windows, the Keychain on macOS. QtKeychain's fallback to a
// plain settings file is switched off on every job, so a secret is kept by the keychain or not
// at all. Failures carry no secret and are reported only as the outcome of each step.
class KeychainCredentialStore final : public CredentialStore
{
public:
    static inline const QString defaultService = QStringLiteral("quelmora-print-server");

    explicit KeychainCredentialStore(QString service = defaultService);

    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<bool> write(QString name, QString secret) override;
    QCoro::Task<bool> remove(QString name) override;

    [[nodiscard]] const QString &service() const { return m_service; }

    // Whether there is a keychain to ask: always on Windows and macOS; on Linux only with a
    // session bus, which the Secret Service is reached through (a system service has none).
    [[nodiscard]] static bool isReachable();

private:
    // Starts job and waits for it to finish.
    [[nodiscard]] static QCoro::Task<> run(QKeychain::Job &job);

    QString m_service;
};

} // namespace quelmora
