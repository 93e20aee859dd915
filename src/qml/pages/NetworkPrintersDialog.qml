import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quelmora
import Quelmora.Core

// "Impresoras de red": the network receipt printers added so far, one row each with its name,
// address, paper, status and "Quitar"; below them the form that adds one.
Dialog {
    id: dialog

    property NetworkPrintersState printersState

    objectName: "networkPrintersDialog"
    title: "Impresoras de red"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(640, Overlay.overlay ? Overlay.overlay.width - 32 : 640)
    closePolicy: Popup.CloseOnEscape

    contentItem: ColumnLayout {
        spacing: 12

        Repeater {
            model: dialog.printersState ? dialog.printersState.printers : []

            delegate: RowLayout {
                required property var modelData
                required property int index

                objectName: "networkPrinterRow"
                Layout.fillWidth: true
                spacing: 12

                Label {
                    Layout.fillWidth: true
                    text: modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                Label {
                    text: modelData.address
                    textFormat: Text.PlainText
                }
                Label {
                    text: modelData.paper
                    textFormat: Text.PlainText
                }
                Label {
                    objectName: "networkPrinterStatus"
                    text: modelData.status
                    textFormat: Text.PlainText
                    color: ViewTheme.grey
                }
                TextButton {
                    objectName: "removeNetworkPrinter"
                    text: "Quitar"
                    flat: true
                    onClicked: dialog.printersState.remove(index)
                }
            }
        }

        OutlinedTextField {
            id: nameField

            objectName: "networkPrinterName"
            Layout.fillWidth: true
            label: "Nombre"
            message: dialog.printersState ? dialog.printersState.nameError : ""
        }

        OutlinedTextField {
            id: addressField

            objectName: "networkPrinterAddress"
            Layout.fillWidth: true
            label: "Dirección"
            message: dialog.printersState ? dialog.printersState.addressError : ""
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Label {
                text: "Papel"
                textFormat: Text.PlainText
            }
            ComboBox {
                id: paperBox

                objectName: "networkPrinterPaper"
                model: dialog.printersState ? dialog.printersState.paperChoices : []
                Accessible.name: "Papel"
            }
            Item {
                Layout.fillWidth: true
            }
            TextButton {
                objectName: "addNetworkPrinter"
                text: "Agregar"
                highlighted: true
                onClicked: {
                    if (dialog.printersState.add(nameField.text, addressField.text,
                                                 paperBox.currentIndex)) {
                        nameField.text = ""
                        addressField.text = ""
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        TextButton {
            objectName: "closeNetworkPrinters"
            text: "Cerrar"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
