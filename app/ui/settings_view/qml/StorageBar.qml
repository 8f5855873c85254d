pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look
import Tovi.Settings

// The stored bytes split into screens, text and previews: each share of the sum of the three
// takes exactly that share of the width; a kind with no bytes takes none.
Item {
    id: bar
    property var segments: []
    implicitHeight: SettingsStyle.metrics.storageBarHeight

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.palette.toviSurface
    }
    Row {
        spacing: 0
        Repeater {
            model: bar.segments
            delegate: Rectangle {
                id: segment
                required property var modelData
                required property int index
                objectName: "storageSegment" + segment.index
                width: Math.max(0, segment.modelData.share * bar.width)
                height: bar.height
                radius: height / 2
                color: Theme.palette[segment.modelData.colour]
            }
        }
    }
}
