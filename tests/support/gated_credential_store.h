#pragma once

#include "stores/credential_store.h"
#include "stores/memory_credential_store.h"

#include <QObject>
#include <QStringList>

#include <functional>

// A credential store in memory whose steps can be held until the test releases them, and that
// records every step ("read saved_password", "write ...", "remove ...") as it begins.
class GatedCredentialStore : public QObject, public quelmora::CredentialStore
{
    Q_OBJECT

public:
    GatedCredentialStore() = default;

    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<bool> write(QString name, QString secret) override;
    QCoro::Task<bool> remove(QString name) override;

    // Steps begun from now on wait for release().
    void setHeld(bool held) { m_held = held; }
    void release();
    [[nodiscard]] int waitingCount() const { return m_waiting; }

    [[nodiscard]] const QStringList &calls() const { return m_calls; }
    // Called as each step begins, with its entry in calls().
    void setOnCall(std::function<void(const QString &)> onCall) { m_onCall = std::move(onCall); }

    [[nodiscard]] quelmora::MemoryCredentialStore &inner() { return m_inner; }

Q_SIGNALS:
    void released();

private:
    QCoro::Task<> begin(QString call);

    quelmora::MemoryCredentialStore m_inner;
    QStringList m_calls;
    std::function<void(const QString &)> m_onCall;
    bool m_held = false;
    int m_waiting = 0;
};
