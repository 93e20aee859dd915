import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A Material tab whose title is its text as plain text: a title from the backend is shown as
// written, whatever markup it holds, and nothing is fetched for it.
TabButton {
    id: control

    // Named by its text also before a screen reader has switched the controls' own
    // accessibility on; its label is then no separate text.
    Accessible.role: Accessible.PageTab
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
             : control.down || control.checked ? control.Material.accentColor
             : control.Material.foreground
    }
}
