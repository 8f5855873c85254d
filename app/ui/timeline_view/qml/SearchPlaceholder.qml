import QtQuick
import Tovi.Look

// Stands in for the search screen inside the panel while the application is built without it.
Item {
    signal closeRequested()
    Text {
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 64; topMargin: 24 }
        text: qsTr("Search everything you saw")
        textFormat: Text.PlainText
        color: Theme.timeline.placeholder
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.placeholder.size
        elide: Text.ElideRight
    }
}
