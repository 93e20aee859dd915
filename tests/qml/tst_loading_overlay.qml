import QtQuick
import QtQuick.Controls
import QtTest
import Quelmora
import Quelmora.Core

Item {
    id: scene

    width: 800
    height: 600

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: "#336699"
    }

    Button {
        id: beneath

        property int clicks: 0

        x: 10
        y: 10
        width: 120
        height: 40
        text: "Debajo"
        onClicked: clicks++
    }

    Dialog {
        id: dialog

        anchors.centerIn: parent
        width: 500
        height: 400
        modal: true
        enter: null
        exit: null
        background: Rectangle {
            color: "#ff0000"
        }
    }

    LoadingOverlayState {
        id: overlayState
    }

    LoadingOverlay {
        id: overlay
        overlayState: overlayState
    }

    TestCase {
        id: testCase

        name: "LoadingOverlay"
        when: windowShown

        readonly property Item box: overlay.background

        function init() {
            overlayState.fadeDuration = 0
            overlayState.toastDuration = 600000
            dialog.close()
            tryCompare(dialog, "visible", false)
            scene.Window.window.width = 800
            scene.Window.window.height = 600
        }

        function cleanup() {
            overlayState.fadeDuration = 0
            overlayState.dismiss()
            tryCompare(overlay, "visible", false)
        }

        function child(name) {
            const item = findChild(overlay.contentItem, name)
            verify(item, name)
            return item
        }

        function boxRect() {
            const topLeft = box.mapToItem(null, 0, 0)
            return Qt.rect(topLeft.x, topLeft.y, box.width, box.height)
        }

        function pixel(image, x, y) {
            return image.pixel(Math.round(x), Math.round(y))
        }

        function test_clickOutsideTheBoxReachesTheScreenBeneath() {
            overlayState.showLoading()
            tryCompare(overlay, "opened", true)
            beneath.clicks = 0
            mouseClick(beneath)
            compare(beneath.clicks, 1)
        }

        function test_nothingDimsTheScreens() {
            overlayState.showLoading()
            tryCompare(overlay, "opened", true)
            waitForRendering(scene)
            const image = grabImage(scene.Window.contentItem)
            const r = boxRect()
            compare(pixel(image, 20, scene.height - 20), backdrop.color)
            compare(pixel(image, r.x - 5, r.y + r.height / 2), backdrop.color)
            compare(pixel(image, r.x + r.width / 2, r.y + r.height + 5), backdrop.color)
        }

        function test_hiddenWhenNothingIsShown() {
            compare(overlay.visible, false)
            overlayState.showErrorToast("Fallo")
            tryCompare(overlay, "visible", true)
            overlayState.dismiss()
            tryCompare(overlay, "visible", false)
        }

        function test_opacityFollowsTheState() {
            overlayState.fadeDuration = 600000
            overlayState.showLoading()
            tryVerify(() => overlayState.opacity > 0)
            verify(overlayState.opacity < 1)
            compare(overlay.opacity, overlayState.opacity)
        }

        function test_drawnAboveAnOpenDialog_data() {
            return [
                { tag: "dialog opened first", dialogFirst: true },
                { tag: "dialog opened later", dialogFirst: false }
            ]
        }

        function test_drawnAboveAnOpenDialog(data) {
            if (data.dialogFirst) {
                dialog.open()
                tryCompare(dialog, "opened", true)
            }
            overlayState.showSuccessToast("Guardado")
            tryCompare(overlay, "opened", true)
            if (!data.dialogFirst) {
                dialog.open()
                tryCompare(dialog, "opened", true)
            }
            waitForRendering(scene)

            const image = grabImage(scene.Window.contentItem)
            const r = boxRect()
            // Inside the box's left padding, over the dialog: the box is on top.
            compare(pixel(image, r.x + 10, r.y + r.height / 2), Qt.color("#ffffff"))
            // Just left of the box, still over the dialog.
            compare(pixel(image, r.x - 10, r.y + r.height / 2), Qt.color("#ff0000"))
        }

        function test_busyShowsTheRingAndText() {
            overlayState.showLoading()
            tryCompare(overlay, "opened", true)
            const spinner = child("loadingOverlaySpinner")
            const icon = child("loadingOverlayIcon")
            const label = child("loadingOverlayText")
            verify(spinner.visible)
            verify(!icon.visible)
            compare(spinner.width, 40)
            compare(spinner.height, 40)
            compare(label.text, "Cargando...")
            compare(label.font.pixelSize, 15)
            compare(label.color, Qt.color("#000000"))
            compare(box.color, Qt.color("#ffffff"))
            compare(box.radius, 5)
            compare(box.Accessible.role, Accessible.AlertMessage)
            compare(box.Accessible.name, "Cargando...")
        }

        // Which of 36 points along the ring's centre line are painted dark.
        function ringSignature(spinner) {
            const image = grabImage(scene.Window.contentItem)
            const centre = spinner.mapToItem(null, spinner.width / 2, spinner.height / 2)
            let signature = ""
            for (let i = 0; i < 36; ++i) {
                const angle = i * 10 * Math.PI / 180
                const c = pixel(image, centre.x + 18 * Math.cos(angle),
                                centre.y + 18 * Math.sin(angle))
                signature += c.r < 0.5 ? "#" : "."
            }
            return signature
        }

        function test_ringIsAnOpenArcThatTurns() {
            overlayState.showLoading()
            tryCompare(overlay, "opened", true)
            const spinner = child("loadingOverlaySpinner")
            waitForRendering(scene)
            const first = ringSignature(spinner)
            verify(first.indexOf("#") >= 0, first)
            verify(first.indexOf(".") >= 0, first)
            tryVerify(() => ringSignature(spinner) !== first, 3000)
        }

        function test_toastsShowTheirIcon_data() {
            return [
                { tag: "success", success: true, glyph: "check" },
                { tag: "error", success: false, glyph: "close" }
            ]
        }

        function test_toastsShowTheirIcon(data) {
            if (data.success)
                overlayState.showSuccessToast("Impresora guardada")
            else
                overlayState.showErrorToast("Impresora guardada")
            tryCompare(overlay, "opened", true)
            const icon = child("loadingOverlayIcon")
            verify(icon.visible)
            verify(!child("loadingOverlaySpinner").visible)
            compare(icon.text, data.glyph)
            compare(icon.font.pixelSize, 40)
            compare(icon.color, Qt.color("#000000"))
            // The ligature turns the name into one square glyph; as plain text
            // the name would be several times wider.
            verify(icon.contentWidth <= 41, "icon width " + icon.contentWidth)
            compare(child("loadingOverlayText").text, "Impresora guardada")
        }

        function test_boxIsCentredWithItsPadding() {
            overlayState.showSuccessToast("Listo")
            tryCompare(overlay, "opened", true)
            const r = boxRect()
            const label = child("loadingOverlayText")
            const indicator = child("loadingOverlayIndicator")
            fuzzyCompare(r.x + r.width / 2, scene.width / 2, 1)
            fuzzyCompare(r.y + r.height / 2, scene.height / 2, 1)
            fuzzyCompare(r.width, Math.max(40, label.implicitWidth) + 40, 1)
            fuzzyCompare(r.height, 40 + 10 + label.height + 30, 1)

            const indicatorTop = indicator.mapToItem(box, 0, 0)
            fuzzyCompare(indicatorTop.y, 15, 0.5)
            fuzzyCompare(indicatorTop.x + indicator.width / 2, r.width / 2, 1)
            const labelTop = label.mapToItem(box, 0, 0)
            fuzzyCompare(labelTop.y, 15 + 40 + 10, 0.5)
        }

        function test_emptyTextLeavesOutTheGap() {
            overlayState.showErrorToast("")
            tryCompare(overlay, "opened", true)
            verify(!child("loadingOverlayText").visible)
            compare(box.width, 20 + 40 + 20)
            compare(box.height, 15 + 40 + 15)
            compare(box.Accessible.name, "")
        }

        function test_keepsItsMarginOnANarrowWindow_data() {
            return [
                { tag: "wide window, long text", width: 800, height: 600 },
                { tag: "narrow window", width: 260, height: 600 },
                { tag: "low window", width: 800, height: 180 }
            ]
        }

        function test_keepsItsMarginOnANarrowWindow(data) {
            scene.Window.window.width = data.width
            scene.Window.window.height = data.height
            tryCompare(Overlay.overlay, "width", data.width)
            tryCompare(Overlay.overlay, "height", data.height)
            overlayState.showErrorToast(
                "No se pudo conectar con el servidor de impresión del local; "
                + "revise la conexión de red del equipo y vuelva a intentarlo más tarde.")
            tryCompare(overlay, "opened", true)

            const r = boxRect()
            verify(r.x >= 50 - 0.5, "left " + r.x)
            verify(r.y >= 50 - 0.5, "top " + r.y)
            verify(r.x + r.width <= data.width - 50 + 0.5, "right " + (r.x + r.width))
            verify(r.y + r.height <= data.height - 50 + 0.5, "bottom " + (r.y + r.height))
            // The text is far wider than the window allows, so the box takes all
            // the width it may and the text wraps inside it.
            fuzzyCompare(r.width, data.width - 100, 0.5)
            verify(child("loadingOverlayText").lineCount > 1)
        }
    }
}
