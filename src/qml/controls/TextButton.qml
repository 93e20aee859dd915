import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A Material button whose label is its text as plain text: markup in it is shown as written and
// nothing is fetched for it. Colours follow the Material button's.
Button {
    id: control

    // Named by its text also before a screen reader has switched the controls' own
    // accessibility on; its label is then no separate text.
    Accessible.role: Accessible.Button
    Accessible.name: control.text
    Accessible.onPressAction: control.clicked()

    // A Text, not a Label: it draws the control's own font as the style resolved it.
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: !control.enabled ? control.Material.hintTextColor
             : control.flat && control.highlighted ? control.Material.accentColor
             : control.highlighted ? control.Material.primaryHighlightedTextColor
             : control.Material.foreground
    }
}
