import QtQuick
import QtQuick.Controls.Basic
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
        overBackdrop: false
        opaqueFill: Theme.timeline.searchTintFallback
        shadowRadius: 24
        shadowY: 8
        shadowOpacity: 0.22
    }
    Row {
        anchors { left: parent.left; leftMargin: 18; verticalCenter: parent.verticalCenter }
        spacing: 12
        ProductMark { id: mark; width: 20; height: 20; opacity: capsule.bare ? 0 : 1; anchors.verticalCenter: parent.verticalCenter }
        Text {
            // One line, cut by the room the mark and the shortcut leave.
            width: Math.min(implicitWidth, capsule.width - 36 - mark.width - 12 - 12 - shortcut.implicitWidth)
            elide: Text.ElideRight
            maximumLineCount: 1
            text: qsTr("Search everything you saw")
            textFormat: Text.PlainText
            color: Theme.timeline.placeholder
            font.family: Theme.fontFamily
            font.pixelSize: Theme.timelineType.placeholder.size
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Text {
        id: shortcut
        anchors { right: parent.right; rightMargin: 18; verticalCenter: parent.verticalCenter }
        text: "Ctrl+K"
        textFormat: Text.PlainText
        color: Theme.timeline.shortcut
        font.family: Theme.fontFamily
        font.pixelSize: Theme.timelineType.shortcut.size
    }
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Search everything you saw")
    MouseArea {
        id: area
        enabled: !capsule.bare
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: capsule.clicked()
    }
    ToolTip.visible: area.containsMouse
    ToolTip.text: qsTr("Search everything you saw")
    ToolTip.delay: 600
}
