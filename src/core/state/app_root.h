#pragma once

#include "tickets/ticket_pipeline.h"
#include "net/backend_api.h"
#include "net/endpoint_settings.h"
#include "net/http_client.h"
#include "state/home_page_state.h"
#include "state/loading_overlay_state.h"
#include "state/login_page_state.h"
#include "state/my_app_state.h"
#include "state/program_health_state.h"
#include "state/screen_navigator.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quelmora {

class CredentialStore;
class PreferencesStore;
class PrintingService;

// What exists once for the whole run: the sign-in state, the loading overlay, the backend
// connection and the current screen. The views reach everything through this object, which
// main() hands to the root view. Exactly one screen state exists at a time; replacing it
// disposes the old one with everything it owns.
class AppRoot : public QObject, public ScreenNavigator
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by main()")
    Q_PROPERTY(MyAppState *appState READ appState CONSTANT)
    Q_PROPERTY(LoadingOverlayState *loadingOverlay READ loadingOverlay CONSTANT)
    Q_PROPERTY(QString applicationTitle READ applicationTitle CONSTANT)
    // Exactly one of these is set: the screen currently shown.
    Q_PROPERTY(LoginPageState *loginPage READ loginPage NOTIFY screenChanged)
    Q_PROPERTY(HomePageState *homePage READ homePage NOTIFY screenChanged)

public:
    // Trusts the extra CAs the settings were resolved with; the CA file is not read again.
    // The stores and the printing service must outlive the root. The first screen, the login
    // screen, starts at once.
    AppRoot(const EndpointSettings &endpoints, PreferencesStore &preferences,
            CredentialStore &credentials, PrintingService &printing, QObject *parent = nullptr);
    ~AppRoot() override;

    [[nodiscard]] MyAppState *appState() { return &m_appState; }
    [[nodiscard]] LoadingOverlayState *loadingOverlay() { return &m_loadingOverlay; }
    [[nodiscard]] BackendApi &backend() { return m_backend; }
    [[nodiscard]] HttpClient &httpClient() { return m_httpClient; }
    [[nodiscard]] TicketPipeline &pipeline() { return m_pipeline; }
    // Every display's health, for the system tray.
    [[nodiscard]] ProgramHealthState &health() { return *m_health; }
    [[nodiscard]] static QString applicationTitle();

    [[nodiscard]] ScreenState *screen() const { return m_screen; }
    [[nodiscard]] LoginPageState *loginPage() const;
    [[nodiscard]] HomePageState *homePage() const;

    void showLoginPage() override;
    void showHomePage() override;

    // Fixes the overlay's look before any screen can show it: light style, ring indicator. Tells
    // the operator when the print journal could not be used as it was.
    void configLoading();

    // The print journal's file: "print_journal.sqlite" in the program's data folder.
    [[nodiscard]] static QString journalPath();

Q_SIGNALS:
    void screenChanged();

private:
    [[nodiscard]] ScreenContext screenContext();
    void replaceScreen(ScreenState *next);

    MyAppState m_appState;
    LoadingOverlayState m_loadingOverlay;
    HttpClient m_httpClient;
    BackendApi m_backend;
    PreferencesStore &m_preferences;
    CredentialStore &m_credentials;
    PrintingService &m_printing;
    // After the backend and the printing service, which it uses until it goes.
    TicketPipeline m_pipeline;
    QPointer<ScreenState> m_screen;
    // Made after the first screen; it follows the screens from then on.
    std::unique_ptr<ProgramHealthState> m_health;
};

} // namespace quelmora
