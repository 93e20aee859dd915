import QtQuick
import QtQuick.Templates as T
import Quelmora
import Quelmora.Core

// The app-wide busy indicator and toasts. It lives in the window's popup layer,
// stacked above every screen and dialog; being non-modal and undimmed, it
// leaves pointer input outside the box to whatever lies beneath.
T.Popup {
    id: root

    property LoadingOverlayState overlayState

    // The box keeps at least this distance from every window edge.
    readonly property real edgeMargin: 50
    readonly property Item _layer: T.Overlay.overlay
    readonly property int _content: root.overlayState ? root.overlayState.content
                                                      : LoadingOverlayState.None

    anchors.centerIn: T.Overlay.overlay
    z: 1000000
    modal: false
    dim: false
    focus: false
    closePolicy: T.Popup.NoAutoClose
    enter: null
    exit: null
    visible: root._content !== LoadingOverlayState.None
    opacity: root.overlayState ? root.overlayState.opacity : 0

    leftPadding: 20
    rightPadding: 20
    topPadding: 15
    bottomPadding: 15
    contentWidth: Math.max(indicator.implicitWidth, label.implicitWidth)
    contentHeight: body.implicitHeight
    implicitWidth: contentWidth + leftPadding + rightPadding
    implicitHeight: contentHeight + topPadding + bottomPadding
    width: root._layer
           ? Math.min(implicitWidth, Math.max(0, root._layer.width - 2 * root.edgeMargin))
           : implicitWidth
    height: root._layer
            ? Math.min(implicitHeight, Math.max(0, root._layer.height - 2 * root.edgeMargin))
            : implicitHeight
    clip: true

    background: Rectangle {
        objectName: "loadingOverlayBox"
        color: ViewTheme.overlayBox
        radius: 5

        Accessible.role: Accessible.AlertMessage
        Accessible.name: label.text
    }

    // Laid out with anchors rather than a Column so that the box's size follows
    // a change of content at once instead of at the next polish.
    contentItem: Item {
        id: body

        implicitHeight: indicator.height + (label.visible ? 10 + label.implicitHeight : 0)

        Item {
            id: indicator
            objectName: "loadingOverlayIndicator"
            implicitWidth: 40
            implicitHeight: 40
            width: implicitWidth
            height: implicitHeight
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter

            RingSpinner {
                objectName: "loadingOverlaySpinner"
                anchors.fill: parent
                color: ViewTheme.overlayContent
                lineWidth: 4
                visible: root._content === LoadingOverlayState.Busy
            }

            Text {
                objectName: "loadingOverlayIcon"
                anchors.centerIn: parent
                visible: root._content === LoadingOverlayState.Success
                         || root._content === LoadingOverlayState.Error
                text: root._content === LoadingOverlayState.Success ? "check" : "close"
                textFormat: Text.PlainText
                font.family: IconFont.family
                font.pixelSize: ViewTheme.overlayIconSize
                color: ViewTheme.overlayContent
                // Decoration: the box is named by its text.
                Accessible.ignored: true
            }
        }

        Text {
            id: label
            objectName: "loadingOverlayText"
            anchors.top: indicator.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            visible: text !== ""
            text: root.overlayState ? root.overlayState.text : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: ViewTheme.overlayTextSize
            color: ViewTheme.overlayContent
        }
    }
}
