import QtQuick
import Tovi.Look

// What the timeline shows when nothing was recorded.
Item {
    id: state
    property real markSize: 44
    Column {
        anchors.centerIn: parent
        spacing: Theme.spacing.large
        ProductMark {
            anchors.horizontalCenter: parent.horizontalCenter
            width: state.markSize; height: state.markSize
        }
        Text {
            objectName: "emptyText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Nothing recorded yet")
            textFormat: Text.PlainText
            color: Theme.palette.toviSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.body.size
            font.weight: Theme.type.body.weight
        }
    }
}
