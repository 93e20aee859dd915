import QtQuick

// An open circular arc that turns while its length grows and shrinks.
Item {
    id: root

    property color color: "#000000"
    property real lineWidth: 4
    property bool running: visible
    // One full grow-and-shrink cycle, in milliseconds.
    property int cycleDuration: 1200

    // Progress through the current cycle, from 0 to 1.
    property real _progress
    readonly property real _minSweep: 20
    readonly property real _maxSweep: 270
    readonly property real _growth: _maxSweep - _minSweep
    // The arc's tail advances by _growth per cycle; the whole ring turns by the
    // rest of two full turns, so each cycle ends where the next one begins.
    readonly property real _turn: 720 - _growth
    readonly property real _tail: _progress < 0.5 ? 0 : (_progress - 0.5) * 2 * _growth
    readonly property real _sweep: _progress < 0.5 ? _minSweep + _progress * 2 * _growth
                                                   : _maxSweep - (_progress - 0.5) * 2 * _growth

    implicitWidth: 40
    implicitHeight: 40

    NumberAnimation on _progress {
        from: 0
        to: 1
        duration: root.cycleDuration
        loops: Animation.Infinite
        running: root.running
    }

    // Drawn on a Canvas: it paints the same on every scene graph backend,
    // the software one included.
    Canvas {
        id: canvas

        anchors.fill: parent
        rotation: root._progress * root._turn

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const radius = (Math.min(width, height) - root.lineWidth) / 2
            const start = (root._tail - 90) * Math.PI / 180
            const end = start + root._sweep * Math.PI / 180
            ctx.strokeStyle = root.color
            ctx.lineWidth = root.lineWidth
            ctx.lineCap = "round"
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, radius, start, end, false)
            ctx.stroke()
        }
    }

    on_SweepChanged: canvas.requestPaint()
    onColorChanged: canvas.requestPaint()
    onLineWidthChanged: canvas.requestPaint()
}
