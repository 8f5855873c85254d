pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look

// A glass surface that looks the same under every scene-graph backend: a soft shadow below,
// a tinted translucent shape and a 1-pixel inner hairline.
Item {
    id: glass
    property real radius: Theme.radius.panel
    property color tint: Theme.timeline.surfaceTint
    property real shadowRadius: 40
    property real shadowY: 16
    property real shadowOpacity: 0.3

    // The shadow: a few widening, fading rounded shapes stand in for a blur.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            readonly property real grow: glass.shadowRadius * (index + 1) / 8
            x: -grow; y: glass.shadowY - grow
            width: glass.width + 2 * grow; height: glass.height + 2 * grow
            radius: glass.radius + grow
            color: Qt.rgba(0, 0, 0, glass.shadowOpacity / 5)
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: glass.radius
        color: glass.tint
        border.width: Theme.controls.hairlinePoints
        border.color: Theme.timeline.innerHairline
    }
}
