import QtQuick
import Tovi.Look

// An application's tile: the first character of its name on the placeholder colour, with
// continuous-looking corners of 0.23 of its side.
Rectangle {
    property string letter: ""
    property real side: 18
    property var textStyle
    width: side
    height: side
    radius: side * Theme.controls.iconCornerFraction
    color: Theme.palette.toviIconPlaceholder
    ToviText {
        anchors.centerIn: parent
        style: parent.textStyle
        text: parent.letter
        font.pixelSize: Math.min(style ? style.size : 12, parent.side * 0.7)
    }
}
