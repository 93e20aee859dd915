import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora
import Quelmora.Core

// A Material tab whose title is its text as plain text: a title from the backend is shown as
// written, whatever markup it holds, and nothing is fetched for it.
TabButton {
    id: control

    // A warning icon beside the title; screen readers hear it as the tab's description.
    property bool warning: false

    // Named by its text also before a screen reader has switched the controls' own
    // accessibility on; its label is then no separate text.
    Accessible.role: Accessible.PageTab
    Accessible.name: control.text
    Accessible.description: control.warning ? "Con problemas" : ""
    Accessible.onPressAction: control.clicked()

    // Texts, not Labels: they draw the control's own font as the style resolved it.
    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight

        Row {
            id: content

            anchors.centerIn: parent
            spacing: 4

            Text {
                id: warningIcon

                objectName: "tabWarningIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.warning
                text: "warning"
                textFormat: Text.PlainText
                font.family: IconFont.family
                font.pixelSize: control.font.pixelSize * 1.3
                color: AppTheme.error
                Accessible.ignored: true
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, control.availableWidth
                                - (warningIcon.visible ? warningIcon.width + content.spacing : 0))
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
    }
}
