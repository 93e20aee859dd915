import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A Material switch whose label is its text as plain text, beside the switch's own indicator.
Switch {
    id: control

    // Named by its text also before a screen reader has switched the controls' own
    // accessibility on; its label is then no separate text.
    Accessible.role: Accessible.CheckBox
    Accessible.name: control.text
    Accessible.checkable: true
    Accessible.checked: control.checked
    Accessible.onPressAction: {
        control.toggle()
        control.toggled()
    }

    // A Text, not a Label: it draws the control's own font as the style resolved it.
    contentItem: Text {
        // Clear of the indicator, as the style's own label is.
        leftPadding: control.indicator && !control.mirrored
                     ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored
                      ? control.indicator.width + control.spacing : 0
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? control.Material.foreground : control.Material.hintTextColor
    }
}
