#include "headless_program.h"

#include "stores/keychain_credential_store.h"
#include "stores/memory_credential_store.h"
#include "stores/remembered_keys.h"

namespace quelmora {

namespace {

// The password where the login screen looks for it, before the root exists to look.
std::unique_ptr<CredentialStore> holding(const std::optional<QString> &password)
{
    if (!password)
        return std::make_unique<KeychainCredentialStore>();
    auto store = std::make_unique<MemoryCredentialStore>();
    // The memory store completes at once; nothing is left to wait for.
    store->write(RememberedKeys::savedPassword, *password);
    return store;
}

} // namespace

HeadlessProgram::HeadlessProgram(const EndpointSettings &endpoints,
                                 const std::optional<QString> &password)
    : m_credentials(holding(password))
    , m_engine(endpoints, m_printing)
    , m_root(m_engine, m_preferences, *m_credentials)
    , m_driver(m_root, m_preferences)
{}

Result<void, Problem> HeadlessProgram::openJournal()
{
    return m_engine.openJournal(Engine::journalPath());
}

} // namespace quelmora
