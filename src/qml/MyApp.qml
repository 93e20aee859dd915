import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora.Core

// The root of the user interface: title, theme, the navigation between
// screens, and the loading overlay drawn above every screen and dialog.
ApplicationWindow {
    id: window

    required property AppRoot appRoot

    title: appRoot.applicationTitle
    width: 1100
    height: 720
    visible: true

    Material.theme: Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.primary
    Material.background: AppTheme.surface
    Material.foreground: AppTheme.onSurface

    StackView {
        id: navigation
        anchors.fill: parent
        initialItem: loginPlaceholder
    }

    // Placeholder first screen until the sign-in screen exists.
    Component {
        id: loginPlaceholder
        Page {
            objectName: "loginPlaceholder"
            Label {
                anchors.centerIn: parent
                text: "[Marcador provisional] Pantalla de inicio de sesión"
                font.pixelSize: 18
            }
        }
    }

    LoadingOverlay {
        overlayState: window.appRoot.loadingOverlay
    }
}
