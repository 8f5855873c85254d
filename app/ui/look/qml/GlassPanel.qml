pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look

// A glass surface that reads under every scene-graph backend. Over the overlay's blurred
// backdrop it shows that backdrop in its shape, tinted (glass) or with a plain hairline when
// transparency is reduced (material); with no blurred backdrop under it, or with panels made
// opaque, it takes its opaque fill with the hairline. Every look is opaque at its base, so the
// drawn shadow never darkens the surface itself and nothing behind it shows through sharp.
// `overBackdrop`: false for a surface that lies over something other than the backdrop (the
// timeline's picture): it is always opaque.
Item {
    id: glass
    property real radius: Theme.radius.panel
    property color tint: Theme.glass.tint
    property color opaqueFill: Theme.palette.toviGround
    property bool overBackdrop: true
    property bool castsShadow: true
    property real shadowRadius: Theme.glass.shadowRadius
    property real shadowY: Theme.glass.shadowY
    property real shadowOpacity: Theme.glass.shadow.a
    readonly property int look: Glass.lookFor(Glass.opaquePanels, Glass.reduceTransparency,
                                              overBackdrop && Glass.hasBackdrop)

    // The shadow (black 0.30, radius 8, 4 down): widening, fading rounded shapes stand in for a
    // blur. Only their part outside the surface shows.
    Repeater {
        model: glass.castsShadow ? 4 : 0
        Rectangle {
            required property int index
            readonly property real grow: glass.shadowRadius * (index + 1) / 4
            x: -grow; y: glass.shadowY - grow
            width: glass.width + 2 * grow; height: glass.height + 2 * grow
            radius: glass.radius + grow
            color: Qt.rgba(0, 0, 0, glass.shadowOpacity / 4)
        }
    }
    Rectangle {
        objectName: "glassBase"
        anchors.fill: parent
        radius: glass.radius
        color: glass.opaqueFill
    }
    GlassBackdrop {
        objectName: "glassBackdrop"
        anchors.fill: parent
        radius: glass.radius
        visible: glass.look !== Glass.OpaqueLook
    }
    Rectangle {
        objectName: "glassTint"
        anchors.fill: parent
        radius: glass.radius
        visible: glass.look === Glass.GlassLook
        color: glass.tint
    }
    Rectangle {
        anchors.fill: parent
        radius: glass.radius
        color: "transparent"
        border.width: Theme.controls.hairlinePoints
        border.color: glass.look === Glass.GlassLook ? Theme.timeline.innerHairline
                                                     : Theme.palette.toviHairline
    }
}
