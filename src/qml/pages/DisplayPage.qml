import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quelmora
import Quelmora.Core

// One display's tab: its printer and the table of its printings, scrolling vertically as one
// column. Only the rows in view have delegates.
ListView {
    id: page

    required property DisplayPageState pageState

    objectName: "displayPage"
    clip: true
    model: page.pageState.rows
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    // Shares of the width for "Fecha y hora", "Orden", "Monto" and the print button.
    readonly property var columnShares: [0.4, 0.25, 0.2, 0.15]

    header: Column {
        width: page.width
        topPadding: 16
        spacing: 16

        // The display's printer and, beside it, how many copies of each ticket it prints.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            PrinterDropdown {
                anchors.verticalCenter: parent.verticalCenter
                dropdownState: page.pageState.printerDropdown
            }

            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "Copias"
                textFormat: Text.PlainText
                // The selector beside it carries the same name for screen readers.
                Accessible.ignored: true
            }

            DropdownComboBox {
                objectName: "copiesDropdown"
                anchors.verticalCenter: parent.verticalCenter
                width: 80
                dropdownState: page.pageState.copiesDropdown
            }
        }

        // The display's health; shown once there is something to say.
        Label {
            objectName: "displayHealthLine"
            width: parent.width
            leftPadding: 16
            rightPadding: 16
            visible: text !== ""
            text: page.pageState.health.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: page.pageState.health.hasProblem ? AppTheme.error : Material.foreground
        }

        Row {
            objectName: "displayTableHeader"
            width: parent.width

            Repeater {
                model: ["Fecha y hora", "Orden", "Monto", ""]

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
            width: parent.width
            height: 1
            color: ViewTheme.tableRule
        }
    }

    delegate: Row {
        id: tableRow

        required property int index
        required property string dateTime
        required property string order
        required property string amount
        required property var printingId

        width: page.width

        Repeater {
            model: [tableRow.dateTime, tableRow.order, tableRow.amount]

            Label {
                required property string modelData
                required property int index

                width: page.width * page.columnShares[index]
                height: printButton.height
                leftPadding: 16
                verticalAlignment: Text.AlignVCenter
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
        }

        Item {
            width: page.width * page.columnShares[3]
            height: printButton.height

            IconButton {
                id: printButton

                objectName: "printButton"
                anchors.centerIn: parent
                text: "print"
                toolTip: "Imprimir"
                iconSize: ViewTheme.tableIconSize
                // Screen readers tell the rows' buttons apart by their order.
                accessibleName: "Imprimir " + tableRow.order
                onClicked: page.pageState.printPrinting(tableRow.printingId)
            }
        }
    }
}
