import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora
import Quelmora.Core

// The collapsible log console: a header bar with its toggle, and while expanded the autoscroll
// check box, the clear button and the program's log lines, colour-coded. Only the lines in view
// have delegates.
Rectangle {
    id: panel

    required property MiniLogConsoleState consoleState

    objectName: "miniLogConsole"
    implicitHeight: panel.consoleState.panelHeight
    height: panel.consoleState.panelHeight
    color: ViewTheme.consolePanel
    clip: true

    Rectangle {
        id: header

        objectName: "consoleHeader"
        width: parent.width
        height: panel.consoleState.collapsedHeight
        color: ViewTheme.consoleHeader

        Row {
            objectName: "consoleLeftGroup"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            IconButton {
                id: toggleButton

                objectName: "consoleToggle"
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                implicitWidth: implicitContentWidth
                implicitHeight: implicitContentHeight
                text: panel.consoleState.toggleIcon
                toolTip: panel.consoleState.toggleToolTip
                iconSize: ViewTheme.toggleIconSize
                Material.foreground: ViewTheme.consoleText
                onClicked: panel.consoleState.toggleCollapsed()
            }

            Label {
                objectName: "consoleTerminalIcon"
                anchors.verticalCenter: parent.verticalCenter
                text: "terminal"
                textFormat: Text.PlainText
                font.family: IconFont.family
                font.pixelSize: ViewTheme.smallIconSize
                color: ViewTheme.consoleAccent
                Accessible.ignored: true
            }

            Label {
                objectName: "consoleTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: "Terminal de Logs"
                textFormat: Text.PlainText
                font.pixelSize: ViewTheme.smallTextSize
                font.weight: Font.Bold
                color: ViewTheme.consoleText
            }
        }

        Row {
            objectName: "consoleRightGroup"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: !panel.consoleState.collapsed

            CheckBox {
                id: autoScrollBox

                objectName: "consoleAutoScroll"
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                implicitWidth: 24
                implicitHeight: 24
                checked: panel.consoleState.autoScroll
                contentItem: null
                Accessible.name: "Autoscroll"
                onToggled: panel.consoleState.setAutoScroll(checked)

                indicator: Rectangle {
                    objectName: "consoleAutoScrollIndicator"
                    x: (autoScrollBox.width - width) / 2
                    y: (autoScrollBox.height - height) / 2
                    width: 18
                    height: 18
                    radius: 2
                    color: autoScrollBox.checked ? ViewTheme.consoleAccent : "transparent"
                    border.width: autoScrollBox.checked ? 0 : 2
                    border.color: ViewTheme.consoleText

                    Text {
                        anchors.centerIn: parent
                        visible: autoScrollBox.checked
                        text: "check"
                        textFormat: Text.PlainText
                        font.family: IconFont.family
                        font.pixelSize: ViewTheme.smallIconSize
                        color: ViewTheme.consoleTick
                        Accessible.ignored: true
                    }
                }
            }

            Item { width: 4; height: 1 }

            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "Autoscroll"
                textFormat: Text.PlainText
                font.pixelSize: ViewTheme.captionTextSize
                color: ViewTheme.consoleText
            }

            Item { width: 12; height: 1 }

            IconButton {
                objectName: "consoleClear"
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                implicitWidth: implicitContentWidth
                implicitHeight: implicitContentHeight
                text: "delete_outline"
                toolTip: "Limpiar consola"
                iconSize: ViewTheme.smallIconSize
                Material.foreground: ViewTheme.consoleText
                onClicked: panel.consoleState.clear()
            }
        }
    }

    // Kept while collapsed, with its place in the lines, so that expanding shows it unmoved.
    ListView {
        id: lineList

        objectName: "consoleLines"
        anchors.top: header.bottom
        width: parent.width
        height: panel.consoleState.expandedHeight - header.height
        visible: !panel.consoleState.collapsed
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: panel.consoleState.lines
        ScrollBar.vertical: ScrollBar {}

        delegate: Text {
            required text
            required property color colour

            objectName: "consoleLine"
            width: lineList.width
            topPadding: 1
            bottomPadding: 1
            color: colour
            font.family: "monospace"
            font.pixelSize: ViewTheme.captionTextSize
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        NumberAnimation {
            id: scrollToEnd

            target: lineList
            property: "contentY"
            duration: panel.consoleState.scrollDuration
            easing.type: Easing.OutCubic
            // Rows below the view are sized by estimate until they are laid out: land on the
            // real end once they are.
            onFinished: lineList.positionViewAtEnd()
        }

        function scrollToBottom() {
            scrollToEnd.stop()
            const end = Math.max(lineList.originY,
                                 lineList.originY + lineList.contentHeight - lineList.height)
            scrollToEnd.from = lineList.contentY
            scrollToEnd.to = end
            scrollToEnd.start()
        }
    }

    Connections {
        target: panel.consoleState

        function onScrollToEndRequested() {
            lineList.scrollToBottom()
        }

        // A frame may not come by itself when nothing on screen changed.
        function onScrollPendingChanged() {
            if (panel.consoleState.scrollPending && panel.Window.window)
                panel.Window.window.update()
        }
    }

    // A scroll waits for the frame that shows the lines it scrolls to.
    Connections {
        target: panel.Window.window
        enabled: panel.consoleState.scrollPending

        function onFrameSwapped() {
            panel.consoleState.frameDrawn()
        }
    }
}
