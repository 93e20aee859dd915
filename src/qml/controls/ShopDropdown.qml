import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora.Core

// The shop selector over its state: the user's shops by name, the hint while none is chosen,
// every choice handed back to the state.
ComboBox {
    id: control

    required property ShopDropdownState dropdownState

    objectName: "shopDropdown"
    width: 300
    model: control.dropdownState.labels
    currentIndex: control.dropdownState.currentIndex
    displayText: control.currentIndex < 0 ? control.dropdownState.placeholderText
                                          : control.currentText
    Accessible.name: control.displayText
    onActivated: index => control.dropdownState.choose(index)
}
