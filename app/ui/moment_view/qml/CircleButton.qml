import QtQuick
import QtQuick.Controls
import Tovi.Look
import Tovi.Moment

// A round glass button holding one glyph; dimmed and inert while disabled.
Item {
    id: button
    required property MomentScreenModel moment
    property string glyph
    property string help
    signal clicked()
    width: Theme.controls.circleButtonPoints
    height: Theme.controls.circleButtonPoints
    Accessible.name: help
    Accessible.role: Accessible.Button
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: area.pressed ? Theme.palette.toviRowPressed
             : area.containsMouse ? Theme.palette.toviRowHighlight : Theme.palette.toviSurface
        border.width: Theme.controls.hairlinePoints
        border.color: Theme.palette.toviHairline
    }
    Text {
        anchors.centerIn: parent
        text: button.glyph
        textFormat: Text.PlainText
        color: Theme.palette.toviText
        opacity: button.enabled ? 1 : 0.35
        font.family: Theme.fontFamily
        font.pixelSize: button.moment.type.icon.size
        font.weight: button.moment.type.icon.weight
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        onClicked: button.clicked()
    }
    ToolTip.visible: area.containsMouse && help !== ""
    ToolTip.text: help
    ToolTip.delay: 600
}
