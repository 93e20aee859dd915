import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora
import Quelmora.Core

// A selector over its state: the state's entries, the current one taken from it, the hint while
// none is, every choice handed back to it. Screen readers name it by what it selects, not by
// its current entry. The printer and shop selectors are this view.
ComboBox {
    id: control

    required property DropdownState dropdownState

    width: 300
    model: control.dropdownState.labels
    currentIndex: control.dropdownState.currentIndex
    displayText: control.currentIndex < 0 ? control.dropdownState.placeholderText
                                          : control.currentText
    Accessible.name: control.dropdownState.accessibleName
    // Qt 6.4 gives a combo box no accessible value of its own: the choice goes out beside the
    // name.
    Accessible.description: control.displayText
    // With a screen reader running, Qt 6.4's combo box renames itself after its current entry
    // whenever that changes; the name of what it selects is put back at once.
    Accessible.onNameChanged: {
        if (control.Accessible.name !== control.dropdownState.accessibleName)
            control.Accessible.name = control.dropdownState.accessibleName
    }
    onActivated: index => control.dropdownState.choose(index)

    delegate: TextMenuItem {
        required property string modelData
        required property int index

        width: ListView.view.width
        text: modelData
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
        Material.foreground: control.currentIndex === index
                             ? ListView.view.contentItem.Material.accent
                             : ListView.view.contentItem.Material.foreground
    }
}
