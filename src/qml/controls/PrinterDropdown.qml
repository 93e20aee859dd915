import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora.Core

// The printer selector over its state: "Ninguna" and the printers, the current
// one taken from the state, every choice handed back to it.
ComboBox {
    id: control

    required property PrinterDropdownState dropdownState

    objectName: "printerDropdown"
    width: 300
    model: control.dropdownState.labels
    currentIndex: control.dropdownState.currentIndex
    displayText: control.currentIndex < 0 ? control.dropdownState.placeholderText
                                          : control.currentText
    Accessible.name: control.displayText
    onActivated: index => control.dropdownState.choose(index)
}
