/*
 * Puts a gate before an in-memory store: read, write and remove first await begin(), which records
 * the call and, while the store is held, suspends it until released(); then they go on to m_inner.
 */
#include "gated_credential_store.h"

#include <QCoroSignal>

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QString>> GatedCredentialStore::read(QString name)
{
    co_await begin(u"read "_s + name);
    co_return co_await m_inner.read(name);
}

QCoro::Task<bool> GatedCredentialStore::write(QString name, QString secret)
{
    co_await begin(u"write "_s + name);
    co_return co_await m_inner.write(name, secret);
}

QCoro::Task<bool> GatedCredentialStore::remove(QString name)
{
    co_await begin(u"remove "_s + name);
    co_return co_await m_inner.remove(name);
}

void GatedCredentialStore::release()
{
    // Cleared before the signal, so a step begun by a resumed coroutine passes straight through.
    m_held = false;
    Q_EMIT released();
}

QCoro::Task<> GatedCredentialStore::begin(QString call)
{
    m_calls.append(call);
    if (m_onCall)
        m_onCall(call);
    if (!m_held)
        co_return;
    ++m_waiting;
    co_await qCoro(this, &GatedCredentialStore::released);
    --m_waiting;
}
