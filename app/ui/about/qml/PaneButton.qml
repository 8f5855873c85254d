import QtQuick
import Tovi.Look

// A small bordered button, or the prominent butter one.
Rectangle {
    id: button
    property string title
    property bool prominent: false
    signal clicked()

    implicitWidth: label.implicitWidth + 2 * Theme.spacing.medium
    implicitHeight: 24
    radius: Theme.radius.row
    color: prominent ? Theme.palette.toviButter
                     : (area.pressed ? Theme.palette.toviRowPressed : Theme.palette.toviSurface)
    border.width: prominent ? 0 : Theme.controls.hairlinePoints
    border.color: Theme.palette.toviHairline
    opacity: enabled ? 1 : 0.5

    Text {
        id: label
        anchors.centerIn: parent
        text: button.title
        textFormat: Text.PlainText
        color: button.prominent ? Theme.palette.toviInk : Theme.palette.toviText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.body.size
        font.weight: button.prominent ? Theme.type.bodyMedium.weight : Theme.type.body.weight
    }
    MouseArea { id: area; anchors.fill: parent; onClicked: button.clicked() }
}
