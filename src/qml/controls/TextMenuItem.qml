import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A Material menu entry whose label is its text as plain text: names from the backend are shown
// as written and nothing is fetched for them.
MenuItem {
    id: control

    // Named by its text also before a screen reader has switched the controls' own
    // accessibility on; its label is then no separate text.
    Accessible.role: Accessible.MenuItem
    Accessible.name: control.text
    Accessible.onPressAction: control.clicked()

    // A Text, not a Label: it draws the control's own font as the style resolved it.
    contentItem: Text {
        // Clear of the check mark of a checkable entry, as the style's own label is.
        leftPadding: control.checkable && control.indicator && !control.mirrored
                     ? control.indicator.width + control.spacing : 0
        rightPadding: control.checkable && control.indicator && control.mirrored
                      ? control.indicator.width + control.spacing : 0
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? control.Material.foreground : control.Material.hintTextColor
    }
}
