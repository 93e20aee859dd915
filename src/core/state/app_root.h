#pragma once

#include "state/loading_overlay_state.h"
#include "state/my_app_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What exists once for the whole run: the sign-in state and the loading
// overlay. The views reach everything through this object, which main() hands
// to the root view.
class AppRoot : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by main()")
    Q_PROPERTY(MyAppState *appState READ appState CONSTANT)
    Q_PROPERTY(LoadingOverlayState *loadingOverlay READ loadingOverlay CONSTANT)
    Q_PROPERTY(QString applicationTitle READ applicationTitle CONSTANT)

public:
    explicit AppRoot(QObject *parent = nullptr);

    [[nodiscard]] MyAppState *appState() { return &m_appState; }
    [[nodiscard]] LoadingOverlayState *loadingOverlay() { return &m_loadingOverlay; }
    [[nodiscard]] static QString applicationTitle();

    // Fixes the overlay's look before any screen can show it: light style, ring indicator.
    void configLoading();

private:
    MyAppState m_appState;
    LoadingOverlayState m_loadingOverlay;
};
