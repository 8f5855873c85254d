import QtQuick
import Tovi.Shell

// The overlay's backdrop: the screen as it was (when no compositor blends for us), dimmed, and
// a click beside the surface going one step back.
Item {
    id: root
    required property OverlayController overlay
    focus: true

    Image {
        anchors.fill: parent
        source: root.overlay.backdropSource
        visible: source != ""
        cache: false
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.22)
    }
    MouseArea {
        anchors.fill: parent
        onPressed: root.overlay.back()
    }
    Item {
        id: host
        objectName: "host"
        anchors.fill: parent
    }
    Keys.onEscapePressed: root.overlay.back()
}
