import QtQuick
import Quelmora

// The shop selector: the user's shops by name.
DropdownComboBox {
    objectName: "shopDropdown"
}
