import QtQuick
import Tovi.Look

// One titled row with its content at the trailing edge.
Item {
    id: row
    property string title
    default property alias trailing: trailingBox.data
    width: parent ? parent.width : 400
    height: 36

    Text {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        textFormat: Text.PlainText
        color: Theme.palette.toviText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.body.size
    }
    Item {
        id: trailingBox
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
