import QtQuick
import Tovi.Look

// A hairline set in by the content inset, with the separator gap above and below.
Item {
    width: parent ? parent.width : 320
    height: 6 + Theme.controls.hairlinePoints + 6
    Rectangle {
        x: 16
        y: 6
        width: parent.width - 32
        height: Theme.controls.hairlinePoints
        color: Theme.palette.toviHairline
    }
}
