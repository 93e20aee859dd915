import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quelmora
import Quelmora.Core

// The displays screen: the shop selector and "Cargar displays" above the tab area, whose
// strip shares its width among the displays and whose body keeps every display's page alive,
// showing only the selected one.
Item {
    id: screen

    required property DisplaysPageState pageState

    objectName: "displaysPage"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            spacing: 16

            ShopDropdown {
                dropdownState: screen.pageState.shopDropdown
            }

            TextButton {
                objectName: "loadDisplaysButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Cargar displays"
                onClicked: screen.pageState.loadDisplays()
            }
        }

        Label {
            objectName: "tabAreaTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            topPadding: 8
            bottomPadding: 8
            text: "Displays"
            textFormat: Text.PlainText
            font.pixelSize: ViewTheme.titleTextSize
        }

        TabBar {
            id: tabStrip

            objectName: "displayTabs"
            Layout.fillWidth: true
            // The strip moves its own index when tabs move or go; the state's selection is
            // applied again after every change (below), and only a pressed tab changes it.
            currentIndex: screen.pageState.currentTab
            // The tabs always fit: they share the strip's width, so there is nothing to flick.
            Component.onCompleted: contentItem.interactive = false

            Repeater {
                model: screen.pageState.tabs

                TextTabButton {
                    required property string name
                    required property int index
                    required property DisplayPageState page

                    width: tabStrip.width / Math.max(1, tabStrip.count)
                    text: name
                    warning: page.health.hasProblem
                    onClicked: screen.pageState.currentTab = index
                }
            }
        }

        // Every page lives here at once; only the selected tab's is visible. Visibility follows
        // each delegate's index, which stays right when tabs move.
        Item {
            objectName: "displayPages"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Repeater {
                model: screen.pageState.tabs

                DisplayPage {
                    required property DisplayPageState page
                    required property int index

                    anchors.fill: parent
                    visible: index === screen.pageState.currentTab
                    pageState: page
                }
            }
        }
    }

    Popup {
        id: snackBar

        objectName: "snackBar"
        property alias text: snackBarText.text

        x: (screen.width - width) / 2
        y: screen.height - height - 24
        padding: 12
        closePolicy: Popup.NoAutoClose
        background: Rectangle {
            radius: 4
            color: ViewTheme.snackBarBackground
        }

        Label {
            id: snackBarText

            textFormat: Text.PlainText
            color: ViewTheme.snackBarText
        }

        Timer {
            id: snackBarTimer

            interval: 4000
            onTriggered: snackBar.close()
        }
    }

    Connections {
        target: screen.pageState

        function onCurrentTabChanged() {
            tabStrip.setCurrentIndex(screen.pageState.currentTab)
        }

        function onSnackBarRequested(text) {
            snackBar.text = text
            snackBar.open()
            snackBarTimer.restart()
        }
    }
}
