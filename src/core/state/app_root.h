#pragma once

#include "net/backend_api.h"
#include "net/endpoint_settings.h"
#include "net/http_client.h"
#include "state/loading_overlay_state.h"
#include "state/my_app_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

// What exists once for the whole run: the sign-in state, the loading overlay
// and the backend connection. The views reach everything through this object,
// which main() hands to the root view.
class AppRoot : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by main()")
    Q_PROPERTY(MyAppState *appState READ appState CONSTANT)
    Q_PROPERTY(LoadingOverlayState *loadingOverlay READ loadingOverlay CONSTANT)
    Q_PROPERTY(QString applicationTitle READ applicationTitle CONSTANT)

public:
    // Trusts the extra CAs the settings were resolved with; the CA file is not read again.
    explicit AppRoot(const EndpointSettings &endpoints, QObject *parent = nullptr);

    [[nodiscard]] MyAppState *appState() { return &m_appState; }
    [[nodiscard]] LoadingOverlayState *loadingOverlay() { return &m_loadingOverlay; }
    [[nodiscard]] BackendApi &backend() { return m_backend; }
    [[nodiscard]] HttpClient &httpClient() { return m_httpClient; }
    [[nodiscard]] static QString applicationTitle();

    // Fixes the overlay's look before any screen can show it: light style, ring indicator.
    void configLoading();

private:
    MyAppState m_appState;
    LoadingOverlayState m_loadingOverlay;
    HttpClient m_httpClient;
    BackendApi m_backend;
};

} // namespace quelmora
