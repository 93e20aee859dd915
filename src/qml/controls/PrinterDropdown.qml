import QtQuick
import Quelmora

// The printer selector: "Ninguna" and the printers.
DropdownComboBox {
    objectName: "printerDropdown"
}
