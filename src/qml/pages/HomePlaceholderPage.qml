import QtQuick
import QtQuick.Controls
import Quelmora.Core

// PLACEHOLDER for the home screen until it is built: who signed in, and logout.
Page {
    id: page

    required property HomePlaceholderState pageState

    objectName: "homePlaceholderPage"

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            text: "[Marcador provisional] Pantalla principal"
            font.pixelSize: 18
        }

        Label {
            objectName: "homeUserEmail"
            text: page.pageState.userEmail
        }

        Button {
            objectName: "logoutButton"
            text: "Cerrar sesión"
            flat: true
            onClicked: page.pageState.logout()
        }
    }
}
