import QtQuick
import QtQuick.Controls
import Tovi.Look
import Tovi.Timeline

// One of the dock's actions: a symbol in a 40 x 30 frame, dimmed while disabled.
Item {
    id: button
    property string symbol
    property string help
    signal activated()
    width: 40; height: 30
    Accessible.name: help
    Accessible.role: Accessible.Button
    Text {
        anchors.centerIn: parent
        text: Symbols.glyph(button.symbol)
        textFormat: Text.PlainText
        font.family: Symbols.family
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
