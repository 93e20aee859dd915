pragma Singleton

import QtQuick
import QtQuick.Controls
import Quelmora
import Quelmora.Core

// The offer of a newer published version. Screens call
// UpdateDialog.showUpdateDialog(screen, info): a modal dialog opens over
// screen and the call returns at once; nothing about the dialog's outcome
// comes back. info is anything with version, url and notes (an UpdateInfo or
// a plain object); opener optionally replaces the desktop's URL opener.
QtObject {
    id: root

    function showUpdateDialog(screen, info, opener) {
        const dialog = root._dialogComponent.createObject(screen, { parent: screen })
        dialog.dialogState.version = info.version
        dialog.dialogState.url = info.url
        dialog.dialogState.notes = info.notes
        if (opener)
            dialog.dialogState.opener = opener
        dialog.open()
    }

    readonly property Component _dialogComponent: Component {
        Dialog {
            id: dialog

            readonly property UpdateDialogState dialogState: UpdateDialogState {}

            objectName: "updateDialog"
            anchors.centerIn: parent
            width: Math.min(560, parent ? parent.width - 48 : 560)
            modal: true
            closePolicy: Popup.CloseOnPressOutside
            title: dialog.dialogState.title
            // Each dialog is made for one showing.
            onClosed: dialog.destroy()

            // The Material dialog's title, as plain text: it carries the published version.
            header: Label {
                objectName: "updateDialogTitle"
                text: dialog.title
                textFormat: Text.PlainText
                visible: dialog.title !== ""
                elide: Label.ElideRight
                font.bold: true
                font.pixelSize: ViewTheme.dialogTitleTextSize
                padding: 24
                bottomPadding: 0
            }

            Label {
                objectName: "updateDialogNotes"
                width: dialog.availableWidth
                text: dialog.dialogState.notes
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }

            footer: Item {
                implicitHeight: buttons.implicitHeight + 16

                Row {
                    id: buttons

                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.top: parent.top
                    spacing: 8

                    TextButton {
                        objectName: "updateDialogLater"
                        text: "Después"
                        flat: true
                        onClicked: dialog.close()
                    }

                    TextButton {
                        objectName: "updateDialogDownload"
                        text: "Descargar"
                        flat: false
                        onClicked: dialog.dialogState.download()
                    }
                }
            }
        }
    }
}
