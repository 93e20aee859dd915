import QtQuick
import QtQuick.Controls
import QtTest
import Quelmora
import Quelmora.Testing

Item {
    id: scene

    width: 800
    height: 600

    // The calling screen: smaller than the window, so that placement over it shows.
    Item {
        id: screen

        x: 200
        y: 100
        width: 600
        height: 500
    }

    Component {
        id: openerComponent
        RecordingUrlOpener {}
    }

    TextMetrics {
        id: metrics
    }

    TestCase {
        id: testCase

        name: "UpdateDialog"
        when: windowShown

        readonly property string address: "https://files.example/quelmora-1.4.0.msix"
        property var opener: null

        function show(info) {
            opener = createTemporaryObject(openerComponent, testCase)
            UpdateDialog.showUpdateDialog(screen, info, opener)
            const dialog = findChild(screen, "updateDialog")
            verify(dialog, "no dialog over the screen")
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function showVersion(url) {
            return show({ version: "1.4.0", url: url, notes: "Mejoras" })
        }

        function closedSpy(dialog) {
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy {}", testCase)
            spy.target = dialog
            spy.signalName = "closed"
            return spy
        }

        function cleanup() {
            const dialog = findChild(screen, "updateDialog")
            if (dialog)
                dialog.close()
            tryVerify(() => findChild(screen, "updateDialog") === null)
        }

        function test_modalOverTheCallingScreen() {
            const dialog = showVersion(address)
            verify(dialog.modal)
            compare(dialog.parent, screen)
            const centre = dialog.contentItem.mapToItem(screen, dialog.contentItem.width / 2, 0)
            fuzzyCompare(centre.x, screen.width / 2, 1)
        }

        function test_titleNamesThePublishedVersion() {
            const dialog = show({ version: "1.4.0", url: address, notes: "" })
            compare(dialog.title, "Actualización disponible (1.4.0)")
            compare(dialog.header.text, "Actualización disponible (1.4.0)")
            verify(dialog.header.visible)
        }

        function test_notesShownAsPlainText_data() {
            return [
                { tag: "line break kept", notes: "Línea 1\nLínea 2", lines: 2 },
                { tag: "markup shown literally", notes: "<b>negrita</b> &amp; <br>sigue",
                  lines: 1 },
                { tag: "empty", notes: "", lines: 1 }
            ]
        }

        function test_notesShownAsPlainText(data) {
            const dialog = show({ version: "2.0", url: address, notes: data.notes })
            const label = findChild(dialog.contentItem, "updateDialogNotes")
            verify(label)
            compare(label.text, data.notes)
            compare(label.textFormat, Text.PlainText)
            compare(label.lineCount, data.lines)
            // Every character takes its room, tags included: markup that was
            // interpreted would leave the label narrower than its plain text.
            metrics.font = label.font
            let widest = 0
            for (const line of data.notes.split("\n")) {
                metrics.text = line
                widest = Math.max(widest, metrics.advanceWidth)
            }
            fuzzyCompare(label.contentWidth, widest, 1)
        }

        function test_actionsLeftToRight() {
            const dialog = showVersion(address)
            const later = findChild(dialog.footer, "updateDialogLater")
            const download = findChild(dialog.footer, "updateDialogDownload")
            verify(later && download)
            compare(later.text, "Después")
            compare(download.text, "Descargar")
            verify(later.flat)
            verify(!download.flat)
            verify(later.mapToItem(null, 0, 0).x + later.width <= download.mapToItem(null, 0, 0).x)
        }

        function test_laterCloses() {
            const dialog = showVersion(address)
            const spy = closedSpy(dialog)
            mouseClick(findChild(dialog.footer, "updateDialogLater"))
            tryCompare(spy, "count", 1)
            tryVerify(() => findChild(screen, "updateDialog") === null)
            compare(opener.opened, [])
        }

        function test_downloadOpensAndStaysOpen() {
            const dialog = showVersion(address)
            const spy = closedSpy(dialog)
            const download = findChild(dialog.footer, "updateDialogDownload")
            mouseClick(download)
            compare(opener.opened, [address])
            verify(dialog.opened)
            // Each press opens the address again.
            mouseClick(download)
            compare(opener.opened, [address, address])
            verify(dialog.opened)
            compare(spy.count, 0)
        }

        function test_onlyWebAddressesAreOpened_data() {
            return [
                { tag: "http", url: "http://files.example/a.msix", opened: ["http://files.example/a.msix"] },
                { tag: "upper-case scheme", url: "HTTPS://files.example/a",
                  opened: ["https://files.example/a"] },
                { tag: "file", url: "file:///C:/Windows/System32/calc.exe", opened: [] },
                { tag: "javascript", url: "javascript:alert(1)", opened: [] },
                { tag: "ftp", url: "ftp://files.example/a", opened: [] },
                { tag: "mailto", url: "mailto:soporte@files.example", opened: [] },
                { tag: "no scheme", url: "files.example/a", opened: [] },
                { tag: "no host", url: "https://", opened: [] },
                { tag: "not an address", url: "http://exa mple.com/[", opened: [] },
                { tag: "empty", url: "", opened: [] }
            ]
        }

        function test_onlyWebAddressesAreOpened(data) {
            const dialog = showVersion(data.url)
            const spy = closedSpy(dialog)
            mouseClick(findChild(dialog.footer, "updateDialogDownload"))
            compare(opener.opened, data.opened)
            verify(dialog.opened)
            compare(spy.count, 0)
        }

        function test_clickOutsideCloses() {
            const dialog = showVersion(address)
            const spy = closedSpy(dialog)
            mouseClick(scene, 20, 20)
            tryCompare(spy, "count", 1)
            tryVerify(() => findChild(screen, "updateDialog") === null)
            compare(opener.opened, [])
        }
    }
}
