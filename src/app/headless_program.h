#pragma once

#include "common/problem.h"
#include "common/result.h"
#include "engine/engine.h"
#include "headless_driver.h"
#include "net/endpoint_settings.h"
#include "printing/system_printing_service.h"
#include "state/app_root.h"
#include "stores/credential_store.h"
#include "stores/settings_preferences_store.h"

#include <memory>
#include <optional>

namespace quelmora {

// The program with nobody at the counter (--headless): the same remembered values, printing
// service, engine and screen states as the window, with no view over them. The states are
// taken to the displays by a HeadlessDriver. The password comes from a file, held in memory for
// the run, so that no desktop keyring (and no session bus) is needed; without one, from the
// credential store where the login screen keeps it.
class HeadlessProgram
{
public:
    // password: the one to sign in with, with the remembered e-mail; none: the remembered one.
    HeadlessProgram(const EndpointSettings &endpoints, const std::optional<QString> &password);
    HeadlessProgram(const HeadlessProgram &) = delete;
    HeadlessProgram &operator=(const HeadlessProgram &) = delete;

    // As Program::openJournal(): printing goes on in memory when it fails.
    [[nodiscard]] Result<void, Problem> openJournal();

    [[nodiscard]] Engine &engine() { return m_engine; }
    [[nodiscard]] AppRoot &root() { return m_root; }
    [[nodiscard]] HeadlessDriver &driver() { return m_driver; }

private:
    SettingsPreferencesStore m_preferences;
    std::unique_ptr<CredentialStore> m_credentials;
    SystemPrintingService m_printing;
    Engine m_engine;
    AppRoot m_root;
    HeadlessDriver m_driver;
};

} // namespace quelmora
