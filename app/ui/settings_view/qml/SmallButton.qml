import QtQuick
import Tovi.Look

// A small bordered button; `destructive` draws its label in coral.
Rectangle {
    id: button
    property string text
    property bool destructive: false
    property bool bordered: true
    signal clicked()
    implicitWidth: label.implicitWidth + 2 * Theme.spacing.medium
    implicitHeight: 26
    radius: Theme.radius.row
    opacity: enabled ? 1 : 0.45
    color: !bordered ? "transparent" : (mouse.pressed ? Theme.palette.toviRowPressed : Theme.palette.toviRowHighlight)
    border.color: bordered ? Theme.palette.toviHairline : "transparent"

    SettingsText {
        id: label
        anchors.centerIn: parent
        text: button.text
        color: button.destructive ? Theme.palette.toviCoral : Theme.palette.toviText
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
