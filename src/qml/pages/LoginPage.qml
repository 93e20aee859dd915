import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora
import Quelmora.Core

// The sign-in screen: no title bar, a 400-wide column in the middle of the
// window. Enter in a field does nothing; only the button submits.
Page {
    id: page

    required property LoginPageState pageState

    objectName: "loginPage"

    Column {
        anchors.centerIn: parent
        width: 400

        OutlinedTextField {
            objectName: "emailField"
            width: parent.width
            label: "Correo electrónico"
            text: page.pageState.email
            message: page.pageState.emailMessage
            onTextEdited: page.pageState.email = text
        }

        Item { width: 1; height: 16 }

        OutlinedTextField {
            objectName: "passwordField"
            width: parent.width
            label: "Contraseña"
            echoMode: TextInput.Password
            text: page.pageState.password
            message: page.pageState.passwordMessage
            onTextEdited: page.pageState.password = text
        }

        Item { width: 1; height: 24 }

        TextButton {
            id: signInButton

            objectName: "signInButton"
            text: "Iniciar sesión"
            onClicked: page.pageState._submit()

            contentItem: Row {
                spacing: 8

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "login"
                    textFormat: Text.PlainText
                    font.family: IconFont.family
                    font.pixelSize: ViewTheme.toggleIconSize
                    color: signInButton.Material.foreground
                    Accessible.ignored: true
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: signInButton.text
                    textFormat: Text.PlainText
                    font: signInButton.font
                    color: signInButton.Material.foreground
                }
            }
        }
    }

    Connections {
        target: page.pageState

        function onUpdateAvailable(version, url, notes) {
            UpdateDialog.showUpdateDialog(page, { version: version, url: url, notes: notes })
        }
    }

    // The update check waits for the screen's first drawn frame, told once.
    Connections {
        id: firstFrame

        target: page.Window.window

        function onFrameSwapped() {
            firstFrame.enabled = false
            page.pageState.firstFrameDrawn()
        }
    }
}
