import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora
import Quelmora.Core

// The printer test page: the printer selector and the button that prints the test page on it,
// in one column in the middle of the page.
Item {
    id: page

    required property PrinterPageState pageState

    objectName: "printerPage"

    Column {
        objectName: "printerPageColumn"
        anchors.centerIn: parent

        PrinterDropdown {
            anchors.horizontalCenter: parent.horizontalCenter
            dropdownState: page.pageState.printerDropdown
        }

        Item { width: 1; height: 20 }

        // Raised: the Material button's default look. It stays enabled while a print runs, so
        // that a second press starts a second print.
        TextButton {
            objectName: "printTestPageButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Imprimir página de prueba"
            onClicked: page.pageState.printTestPage()
        }

        Item { width: 1; height: 20 }
    }
}
