import QtQuick
import QtQuick.Controls
import Quelmora
import Quelmora.Core

// The root of the user interface: title, theme, the navigation between
// screens, and the loading overlay drawn above every screen and dialog.
AppWindow {
    id: window

    required property AppRoot appRoot

    title: appRoot.applicationTitle
    width: 1100
    height: 720
    visible: true

    Loader {
        id: screenLoader

        objectName: "screenLoader"
        anchors.fill: parent

        // Every new screen state gets a view of its own, even one of the same kind.
        function showCurrentScreen() {
            const login = window.appRoot.loginPage
            const home = window.appRoot.homePage
            screenLoader.source = ""
            if (login)
                screenLoader.setSource("pages/LoginPage.qml", { pageState: login })
            else if (home)
                screenLoader.setSource("pages/HomePage.qml", { pageState: home })
        }

        Component.onCompleted: screenLoader.showCurrentScreen()

        Connections {
            target: window.appRoot

            function onScreenChanged() {
                screenLoader.showCurrentScreen()
            }
        }
    }

    LoadingOverlay {
        overlayState: window.appRoot.loadingOverlay
    }
}
