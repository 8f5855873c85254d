import QtQuick
import Tovi.Look

// The glass pill at the top that invites a search.
Item {
    id: capsule
    signal clicked()
    // Words only: no glass, and the mark keeps its room unseen (the search layer's copy).
    property bool bare: false
    height: 46
    GlassPanel {
        visible: !capsule.bare
        anchors.fill: parent
        radius: 23
        tint: Theme.timeline.searchTint
        shadowRadius: 24
        shadowY: 8
        shadowOpacity: 0.22
    }
    Row {
        anchors { left: parent.left; leftMargin: 18; verticalCenter: parent.verticalCenter }
        spacing: 12
        ProductMark { width: 20; height: 20; opacity: capsule.bare ? 0 : 1; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: qsTr("Search everything you saw")
            textFormat: Text.PlainText
            color: Theme.timeline.placeholder
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.placeholder.size
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Text {
        anchors { right: parent.right; rightMargin: 18; verticalCenter: parent.verticalCenter }
        text: "Ctrl+K"
        textFormat: Text.PlainText
        color: Theme.timeline.shortcut
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.shortcut.size
    }
    MouseArea {
        enabled: !capsule.bare
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: capsule.clicked()
    }
}
