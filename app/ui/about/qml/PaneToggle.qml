import QtQuick
import Tovi.Look

// A titled row with a switch at its trailing edge; disabled, it keeps showing its value, greyed.
Item {
    id: toggle
    property string title
    property bool checked: false
    signal toggled(bool on)

    width: parent ? parent.width : 400
    height: 36
    opacity: enabled ? 1 : 0.45

    Text {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: toggle.title
        textFormat: Text.PlainText
        color: Theme.palette.toviText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.body.size
    }
    Rectangle {
        id: track
        objectName: "switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 18
        radius: height / 2
        color: toggle.checked ? Theme.palette.toviButter : Theme.palette.toviCardSelected
        Rectangle {
            width: 14
            height: 14
            radius: 7
            y: 2
            x: toggle.checked ? parent.width - width - 2 : 2
            color: toggle.checked ? Theme.palette.toviInk : Theme.palette.toviText
        }
        MouseArea { anchors.fill: parent; onClicked: toggle.toggled(!toggle.checked) }
    }
}
