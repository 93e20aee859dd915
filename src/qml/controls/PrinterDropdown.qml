import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora.Core

// The printer selector over its state: "Ninguna" and the printers, the current
// one taken from the state, every choice handed back to it.
ComboBox {
    id: control

    // Shadows Item's state name; this control has no states of its own.
    required property PrinterDropdownState state

    objectName: "printerDropdown"
    width: 300
    model: control.state.labels
    currentIndex: control.state.currentIndex
    displayText: control.currentIndex < 0 ? control.state.placeholderText
                                          : control.currentText
    Accessible.name: control.displayText
    onActivated: index => control.state.choose(index)
}
