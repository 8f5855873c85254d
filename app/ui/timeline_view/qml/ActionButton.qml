import QtQuick
import QtQuick.Controls
import Tovi.Look

// One of the dock's actions: a glyph in a 40 x 30 frame, dimmed while disabled.
Item {
    id: button
    property string glyph
    property string help
    signal activated()
    width: 40; height: 30
    Accessible.name: help
    Accessible.role: Accessible.Button
    Text {
        anchors.centerIn: parent
        text: button.glyph
        textFormat: Text.PlainText
        color: Theme.timeline.actionGlyph
        opacity: button.enabled ? 1 : 0.4
        font.pixelSize: 17
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.activated()
    }
    ToolTip.visible: area.containsMouse && help !== ""
    ToolTip.text: help
    ToolTip.delay: 600
}
