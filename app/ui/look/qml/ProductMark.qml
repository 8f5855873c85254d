import QtQuick
import Tovi.Look

// The product mark: three concentric rings, each open on its lower right, crossed by one bar.
Canvas {
    id: mark
    property color fill: Theme.palette.toviButter
    onFillChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        const s = Math.min(width, height)
        const cx = width / 2, cy = height / 2
        ctx.reset()
        ctx.strokeStyle = fill
        ctx.fillStyle = fill
        ctx.lineWidth = s * 0.065
        ctx.lineCap = "butt"
        for (const f of [0.42, 0.28, 0.14]) {
            const r = s * f
            ctx.beginPath()
            ctx.arc(cx, cy, r, Math.PI, 2 * Math.PI, false)
            ctx.stroke()
            ctx.beginPath()
            ctx.arc(cx, cy, r, Math.PI, 38 * Math.PI / 180, true)
            ctx.stroke()
        }
        ctx.fillRect(cx - s * 0.905 / 2, cy - s * 0.065 / 2, s * 0.905, s * 0.065)
    }
}
