#pragma once

namespace quelmora {

class BackendApi;
class CredentialStore;
class LoadingOverlayState;
class MyAppState;
class PreferencesStore;
class ScreenNavigator;

// What every screen works with. All of it outlives the screens: the root owns the state, the
// overlay and the backend, and main() owns the stores.
struct ScreenContext
{
    MyAppState &appState;
    LoadingOverlayState &loadingOverlay;
    BackendApi &backend;
    PreferencesStore &preferences;
    CredentialStore &credentials;
    ScreenNavigator &navigator;
};

} // namespace quelmora
