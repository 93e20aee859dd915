import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quelmora
import Quelmora.Core

// The print history: the switch "Solo problemas", the column titles, and the journal's records
// newest first. Only the rows in view have delegates, however long the journal is.
Item {
    id: page

    required property HistoryPageState pageState

    // Shares of the width for "Fecha y hora" (its 19 characters fit at the default window size),
    // "Display", "Orden", "Impresora", "Estado" and the row's button.
    readonly property var columnShares: [0.21, 0.14, 0.16, 0.16, 0.13, 0.20]

    objectName: "historyPage"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TextSwitch {
            objectName: "onlyProblemsSwitch"
            Layout.leftMargin: 16
            Layout.topMargin: 8
            text: "Solo problemas"
            checked: page.pageState.onlyProblems
            onToggled: page.pageState.onlyProblems = checked
        }

        Row {
            objectName: "historyTableHeader"
            Layout.fillWidth: true

            Repeater {
                model: ["Fecha y hora", "Display", "Orden", "Impresora", "Estado", ""]

                Label {
                    required property string modelData
                    required property int index

                    width: page.width * page.columnShares[index]
                    leftPadding: 16
                    topPadding: 12
                    bottomPadding: 12
                    text: modelData
                    textFormat: Text.PlainText
                    font.bold: true
                    elide: Text.ElideRight
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: ViewTheme.tableRule
        }

        ListView {
            id: list

            objectName: "historyList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.pageState.records
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: Row {
                id: tableRow

                required property string dateTime
                required property string displayName
                required property string order
                required property string printer
                required property string status
                required property bool problem
                required property var recordId

                objectName: "historyRow"
                width: list.width

                Repeater {
                    model: [tableRow.dateTime, tableRow.displayName, tableRow.order,
                            tableRow.printer, tableRow.status]

                    Label {
                        required property string modelData
                        required property int index

                        width: page.width * page.columnShares[index]
                        height: reprintButton.height
                        leftPadding: 16
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        // The state of a record that went wrong stands out.
                        color: index === 4 && tableRow.problem ? AppTheme.error
                                                               : Material.foreground
                        font.bold: index === 4 && tableRow.problem
                    }
                }

                Item {
                    width: page.width * page.columnShares[5]
                    height: reprintButton.height

                    TextButton {
                        id: reprintButton

                        objectName: "reprintButton"
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 8)
                        flat: true
                        text: "Imprimir de nuevo"
                        // Screen readers tell the rows' buttons apart by their order.
                        Accessible.name: "Imprimir de nuevo " + tableRow.order
                        onClicked: page.pageState.reprint(tableRow.recordId)
                    }
                }
            }
        }

        Label {
            objectName: "historyEmpty"
            visible: page.pageState.loaded && list.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: page.pageState.onlyProblems ? "No hay problemas" : "No hay impresiones"
            textFormat: Text.PlainText
            color: ViewTheme.grey
        }
    }
}
