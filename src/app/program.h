#pragma once

#include "common/problem.h"
#include "common/result.h"
#include "engine/engine.h"
#include "memory_release.h"
#include "net/endpoint_settings.h"
#include "printing/escpos/escpos_printing_service.h"
#include "printing/printing_router.h"
#include "printing/system_printing_service.h"
#include "state/app_root.h"
#include "stores/keychain_credential_store.h"
#include "stores/settings_preferences_store.h"

#include <QQmlApplicationEngine>

class QQuickWindow;

namespace quelmora {

// The whole program as it runs at the counter: the remembered values in the user's settings,
// the password in the system keyring, printing through the system's printing service (CUPS,
// or Windows' spooler), the engine that prints (the backend connection and the ticket
// pipeline), the root state and the root view.
// main() runs one; the end-to-end test runs one too.
class Program
{
public:
    explicit Program(const EndpointSettings &endpoints);
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Names, version and style of the running application; call before anything is shown.
    static void configureApplication();

    // Opens the print journal and takes up the work an earlier run left; call once the logger
    // exists, before the window. Fails with what went wrong with the file: printing goes on
    // with the journal in memory.
    [[nodiscard]] Result<void, Problem> openJournal();

    // Shows the root window with the login screen; fails with the view's errors when it cannot
    // be created.
    [[nodiscard]] Result<void, Problem> load();

    [[nodiscard]] Engine &engine() { return m_engine; }
    [[nodiscard]] AppRoot &root() { return m_root; }
    [[nodiscard]] QQmlApplicationEngine &qmlEngine() { return m_qmlEngine; }
    // The root window once loaded.
    [[nodiscard]] QQuickWindow *window() const;
    // Brings the root window to the operator: shown when hidden (closed to the tray or never
    // shown), restored when minimised, raised and activated. Nothing before load().
    void showAndRaise();

private:
    void releaseMemoryAfterPageChanges();

    SettingsPreferencesStore m_preferences;
    KeychainCredentialStore m_credentials;
    SystemPrintingService m_systemPrinting;
    // The network receipt printers, beside the system's printers.
    EscPosPrintingService m_receiptPrinting{&m_preferences};
    PrintingRouter m_printing{m_systemPrinting, m_receiptPrinting};
    Engine m_engine;
    AppRoot m_root;
    // Last, so that the views go before the states they show.
    QQmlApplicationEngine m_qmlEngine;
    MemoryRelease m_memoryRelease{m_qmlEngine};
};

} // namespace quelmora
