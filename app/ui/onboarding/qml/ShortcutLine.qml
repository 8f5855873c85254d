pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look

// A title with the shortcut's small key caps at the trailing edge.
Item {
    id: line
    property string title
    property var keys: []
    width: parent ? parent.width : 400
    height: 52

    Text {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: line.title
        textFormat: Text.PlainText
        color: Theme.palette.toviText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.headline.size
        font.weight: Theme.type.headline.weight
    }
    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacing.xSmall
        Repeater {
            model: line.keys
            Item {
                id: cap
                required property string modelData
                width: Math.max(28, capText.implicitWidth + 16)
                height: 28
                Rectangle { anchors.fill: parent; radius: 7; color: Theme.palette.toviInk }
                Rectangle {
                    width: parent.width; height: 26; radius: 7
                    color: Theme.palette.toviCardSelected
                    Text {
                        id: capText
                        anchors.centerIn: parent
                        text: cap.modelData
                        textFormat: Text.PlainText
                        color: Theme.palette.toviText
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.type.bodyMedium.size
                        font.weight: Theme.type.bodyMedium.weight
                    }
                }
            }
        }
    }
}
