import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora.Core

// A text field with an outlined border, its label set into the border, and a
// message under it (shown only while it is not empty).
Column {
    id: root

    property string label
    property string message
    property alias text: field.text
    property alias echoMode: field.echoMode
    readonly property alias field: field

    // Only for edits by the operator, not for text set from the state.
    signal textEdited()

    readonly property color _errorColor: root.Material.color(Material.Red)

    spacing: 4

    TextField {
        id: field

        width: root.width
        leftPadding: 16
        rightPadding: 16
        topPadding: 18
        bottomPadding: 18
        selectByMouse: true
        Accessible.name: root.label
        onTextEdited: root.textEdited()

        background: Rectangle {
            implicitHeight: 56
            radius: 4
            color: "transparent"
            border.width: field.activeFocus ? 2 : 1
            border.color: root.message !== "" ? root._errorColor
                        : field.activeFocus ? root.Material.accent
                        : root.Material.hintTextColor

            Label {
                x: 12
                y: -height / 2
                leftPadding: 4
                rightPadding: 4
                text: root.label
                textFormat: Text.PlainText
                font.pixelSize: ViewTheme.smallTextSize
                color: parent.border.color
                background: Rectangle { color: root.Material.background }
            }
        }
    }

    Label {
        objectName: "message"
        width: root.width
        leftPadding: 16
        visible: root.message !== ""
        text: root.message
        textFormat: Text.PlainText
        color: root._errorColor
        font.pixelSize: ViewTheme.smallTextSize
        wrapMode: Text.Wrap
    }
}
