#include "headless_program.h"

#include "stores/remembered_keys.h"

namespace quelmora {

namespace {

// The password where the login screen looks for it, before the root exists to look.
MemoryCredentialStore &holding(MemoryCredentialStore &store, const QString &password)
{
    // The memory store completes at once; nothing is left to wait for.
    store.write(RememberedKeys::savedPassword, password);
    return store;
}

} // namespace

HeadlessProgram::HeadlessProgram(const EndpointSettings &endpoints, const QString &password)
    : m_engine(endpoints, m_printing)
    , m_root(m_engine, m_preferences, holding(m_credentials, password))
    , m_driver(m_root, m_preferences)
{}

Result<void, Problem> HeadlessProgram::openJournal()
{
    return m_engine.openJournal(Engine::journalPath());
}

} // namespace quelmora
