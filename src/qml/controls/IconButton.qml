import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora
import Quelmora.Core

// A button drawn as one icon of the icon font: its text is the icon's ligature name ("print"),
// its tooltip says what it does, and screen readers name it by that tooltip, never by the
// ligature.
ToolButton {
    id: control

    required property string toolTip
    // What screen readers call it: the tooltip, unless a use says more.
    property string accessibleName: control.toolTip
    property int iconSize: ViewTheme.iconSize

    font.family: IconFont.family
    font.pixelSize: control.iconSize
    ToolTip.visible: control.hovered
    ToolTip.text: control.toolTip
    Accessible.role: Accessible.Button
    Accessible.name: control.accessibleName
    Accessible.onPressAction: control.clicked()
    // With a screen reader running, Qt 6.4's buttons rename themselves after their text, here
    // the icon's ligature; the name is put back at once, and follows accessibleName after that.
    Accessible.onNameChanged: {
        if (control.Accessible.name !== control.accessibleName)
            control.Accessible.name = control.accessibleName
    }
    onAccessibleNameChanged: control.Accessible.name = control.accessibleName

    // A Text, not a Label: it draws the control's own font as the style resolved it.
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? control.Material.foreground : control.Material.hintTextColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
}
