import QtQuick
import Tovi.Look

// An application's icon: the first letter of its name on the placeholder colour, in a square
// with rounded corners.
Rectangle {
    id: icon
    property string name
    property real size: 18
    width: size
    height: size
    radius: Theme.controls.iconCornerFraction * size
    color: Theme.palette.toviIconPlaceholder
    Accessible.name: name
    Text {
        anchors.centerIn: parent
        text: icon.name.length > 0 ? icon.name.charAt(0) : ""
        textFormat: Text.PlainText
        color: Theme.palette.toviText
        font.family: Theme.fontFamily
        font.pixelSize: Math.min(moment.type.chipTitle.size, icon.size * 0.7)
        font.weight: moment.type.chipTitle.weight
    }
}
