import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quelmora
import Quelmora.Core

// The signed-in operator's workspace: the navigation rail on the left, and the content area
// with the page of the selected destination above the log console.
Item {
    id: home

    required property HomePageState pageState

    // The rail shows its labels from 600 logical pixels of width on; re-evaluated on every
    // layout.
    readonly property bool railExtended: home.width >= 600

    objectName: "homePage"

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: rail

            objectName: "navigationRail"
            Layout.fillHeight: true
            Layout.preferredWidth: home.railExtended ? 220 : 80
            color: AppTheme.surface

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: 16
                anchors.bottomMargin: 12
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 8

                Label {
                    objectName: "railUserEmail"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 16
                    horizontalAlignment: home.railExtended ? Text.AlignLeft : Text.AlignHCenter
                    leftPadding: home.railExtended ? 8 : 0
                    text: home.pageState.userEmail
                    textFormat: Text.PlainText
                    font.pixelSize: ViewTheme.smallTextSize
                    elide: Text.ElideRight
                }

                Repeater {
                    model: [
                        { icon: "print", label: "Impresora" },
                        { icon: "desktop_windows", label: "Displays" },
                        { icon: "history", label: "Historial" }
                    ]

                    ItemDelegate {
                        id: destination

                        required property var modelData
                        required property int index

                        objectName: "railDestination" + index
                        Layout.fillWidth: true
                        highlighted: home.pageState.currentPage === index
                        Accessible.name: modelData.label
                        onClicked: home.pageState.selectDestination(index)

                        contentItem: Item {
                            implicitHeight: home.railExtended ? 32 : 52

                            Label {
                                id: destinationIcon

                                x: home.railExtended ? 8 : (parent.width - width) / 2
                                y: home.railExtended ? (parent.height - height) / 2 : 4
                                text: destination.modelData.icon
                                textFormat: Text.PlainText
                                font.family: IconFont.family
                                font.pixelSize: ViewTheme.iconSize
                                // Decoration: the destination is named by its label.
                                Accessible.ignored: true
                                color: destination.highlighted ? AppTheme.primary
                                                               : AppTheme.onSurfaceVariant
                            }

                            Label {
                                objectName: "railLabel"
                                visible: home.railExtended
                                anchors.left: destinationIcon.right
                                anchors.leftMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: destination.modelData.label
                                textFormat: Text.PlainText
                                color: destination.highlighted ? AppTheme.primary
                                                               : AppTheme.onSurface
                            }
                        }
                    }
                }

                Item {
                    Layout.fillHeight: true
                }

                IconButton {
                    id: menuButton

                    objectName: "moreOptionsButton"
                    Layout.alignment: home.railExtended ? Qt.AlignLeft : Qt.AlignHCenter
                    text: "settings"
                    toolTip: "Más opciones"
                    onClicked: optionsMenu.open()

                    Menu {
                        id: optionsMenu

                        objectName: "moreOptionsMenu"
                        y: -height
                        // As wide as its widest entry, so that no entry is cut short.
                        width: {
                            let widest = 0
                            for (let i = 0; i < optionsMenu.count; ++i) {
                                const entry = optionsMenu.itemAt(i)
                                widest = Math.max(widest, entry.contentItem.implicitWidth
                                                  + entry.leftPadding + entry.rightPadding)
                            }
                            return Math.max(implicitWidth, widest + leftPadding + rightPadding)
                        }

                        TextMenuItem {
                            objectName: "menuUpdate"
                            // The entry's value is "update".
                            text: "Buscar actualizaciones"
                            onTriggered: home.pageState.checkForUpdates()
                        }

                        TextMenuItem {
                            objectName: "menuAutostart"
                            text: "Iniciar con el sistema"
                            checkable: true
                            checked: home.pageState.startsWithSystem
                            // The click has flipped the check mark; the entry on disk decides
                            // what it shows from now on.
                            onToggled: {
                                home.pageState.startsWithSystem = checked
                                checked = Qt.binding(() => home.pageState.startsWithSystem)
                            }
                        }

                        TextMenuItem {
                            objectName: "menuNetworkPrinters"
                            text: "Impresoras de red"
                            onTriggered: networkPrintersDialog.openFor(home.pageState)
                        }

                        TextMenuItem {
                            objectName: "menuDiagnostics"
                            text: "Exportar diagnóstico"
                            enabled: !home.pageState.exportingDiagnostics
                            onTriggered: {
                                diagnosticsDialog.openFor(home.pageState)
                            }
                        }

                        TextMenuItem {
                            objectName: "menuLogout"
                            // The entry's value is "logout".
                            text: "Cerrar sesión"
                            onTriggered: home.pageState.logout()
                        }
                    }
                }

                Label {
                    objectName: "versionLabel"
                    Layout.topMargin: 8 - parent.spacing
                    Layout.alignment: home.railExtended ? Qt.AlignLeft : Qt.AlignHCenter
                    leftPadding: home.railExtended ? 8 : 0
                    text: "v" + home.pageState.versionText
                    textFormat: Text.PlainText
                    color: ViewTheme.grey
                    font.pixelSize: ViewTheme.captionTextSize
                }
            }
        }

        Rectangle {
            objectName: "contentArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: AppTheme.primaryContainer

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Loader {
                    id: pageLoader

                    objectName: "pageLoader"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    // A new page state always gets a new view.
                    function showCurrentPage() {
                        pageLoader.source = ""
                        const printerPage = home.pageState.printerPage
                        const displaysPage = home.pageState.displaysPage
                        const historyPage = home.pageState.historyPage
                        if (printerPage)
                            pageLoader.setSource("PrinterPage.qml", { pageState: printerPage })
                        else if (displaysPage)
                            pageLoader.setSource("DisplaysPage.qml", { pageState: displaysPage })
                        else if (historyPage)
                            pageLoader.setSource("HistoryPage.qml", { pageState: historyPage })
                    }

                    Component.onCompleted: pageLoader.showCurrentPage()
                }

                Rectangle {
                    objectName: "contentDivider"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: ViewTheme.contentDivider
                }

                MiniLogConsole {
                    Layout.fillWidth: true
                    consoleState: home.pageState.console
                }
            }
        }
    }

    Dialog {
        id: noUpdateDialog

        objectName: "noUpdateDialog"
        anchors.centerIn: parent
        modal: true

        Label {
            text: "No existen actualizaciones disponibles"
            textFormat: Text.PlainText
        }

        footer: DialogButtonBox {
            TextButton {
                objectName: "noUpdateCloseButton"
                text: "Cerrar"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    // Asks where the diagnostics bundle goes; the window keeps working meanwhile. Made the first
    // time it is asked for: the dialogs' module and its own views are loaded only then.
    Loader {
        id: diagnosticsDialog

        active: false
        source: "DiagnosticsDialog.qml"

        function openFor(pageState) {
            diagnosticsDialog.active = true
            const dialog = diagnosticsDialog.item
            dialog.currentFolder = pageState.suggestedDiagnosticsFolder()
            dialog.selectedFile = pageState.suggestedDiagnosticsFile()
            dialog.open()
        }

        Connections {
            target: diagnosticsDialog.item

            function onAccepted() {
                home.pageState.exportDiagnostics(diagnosticsDialog.item.selectedFile)
            }
        }
    }

    Loader {
        id: networkPrintersDialog

        active: false
        source: "NetworkPrintersDialog.qml"

        function openFor(pageState) {
            networkPrintersDialog.active = true
            const dialog = networkPrintersDialog.item
            dialog.printersState = pageState.openNetworkPrinters()
            dialog.open()
        }
    }

    Connections {
        target: home.pageState

        function onCurrentPageChanged() {
            pageLoader.showCurrentPage()
        }

        function onNoUpdateFound() {
            noUpdateDialog.open()
        }

        function onUpdateAvailable(version, url, notes) {
            UpdateDialog.showUpdateDialog(home, { version: version, url: url, notes: notes })
        }
    }
}
