import QtQuick
import Tovi.Look

// The product mark: an eye-like lens, drawn in the accent colour.
Canvas {
    id: mark
    property color fill: Theme.palette.toviButter
    onFillChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        const s = Math.min(width, height)
        ctx.reset()
        ctx.fillStyle = fill
        ctx.beginPath()
        ctx.moveTo(0, s / 2)
        ctx.quadraticCurveTo(s / 2, -s * 0.05, s, s / 2)
        ctx.quadraticCurveTo(s / 2, s * 1.05, 0, s / 2)
        ctx.fill()
        ctx.fillStyle = Theme.palette.toviGround
        ctx.beginPath()
        ctx.arc(s / 2, s / 2, s * 0.17, 0, 2 * Math.PI)
        ctx.fill()
    }
}
