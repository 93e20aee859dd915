#pragma once

#include "engine/engine.h"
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
    // The screens over the program's engine; the engine and the stores must outlive the root.
    // The first screen, the login screen, starts at once.
    AppRoot(Engine &engine, PreferencesStore &preferences, CredentialStore &credentials,
            QObject *parent = nullptr);
    // The same over an engine of its own, for tests: the stores and the printing service must
    // outlive the root.
    AppRoot(const EndpointSettings &endpoints, PreferencesStore &preferences,
            CredentialStore &credentials, PrintingService &printing, QObject *parent = nullptr);
    ~AppRoot() override;

    [[nodiscard]] MyAppState *appState() { return &m_appState; }
    [[nodiscard]] LoadingOverlayState *loadingOverlay() { return &m_loadingOverlay; }
    [[nodiscard]] Engine &engine() { return m_engine; }
    [[nodiscard]] BackendApi &backend() { return m_engine.backend(); }
    [[nodiscard]] HttpClient &httpClient() { return m_engine.httpClient(); }
    [[nodiscard]] TicketPipeline &pipeline() { return m_engine.pipeline(); }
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
    [[nodiscard]] static QString journalPath() { return Engine::journalPath(); }

Q_SIGNALS:
    void screenChanged();

private:
    [[nodiscard]] ScreenContext screenContext();
    void replaceScreen(ScreenState *next);

    // Set when the root was made with an engine of its own.
    std::unique_ptr<Engine> m_ownEngine;
    Engine &m_engine;
    MyAppState m_appState;
    LoadingOverlayState m_loadingOverlay;
    PreferencesStore &m_preferences;
    CredentialStore &m_credentials;
    QPointer<ScreenState> m_screen;
    // Made after the first screen; it follows the screens from then on.
    std::unique_ptr<ProgramHealthState> m_health;
};

} // namespace quelmora
