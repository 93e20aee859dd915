#pragma once

namespace quelmora {

class BackendApi;
class CredentialStore;
class LoadingOverlayState;
class MyAppState;
class TicketPipeline;
class PreferencesStore;
class PrintingService;
class ScreenNavigator;

// What every screen works with. All of it outlives the screens: the root owns the state, the
// overlay, the backend and the ticket pipeline, and main() owns the stores and the printing
// service.
struct ScreenContext
{
    MyAppState &appState;
    LoadingOverlayState &loadingOverlay;
    BackendApi &backend;
    PreferencesStore &preferences;
    CredentialStore &credentials;
    PrintingService &printing;
    ScreenNavigator &navigator;
    TicketPipeline &pipeline;
};

} // namespace quelmora
