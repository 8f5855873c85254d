import QtQuick
import QtQuick.Controls
import Tovi.Look

// A text button on a capsule: glass (a faint surface) or prominent (the accent colour).
Item {
    id: button
    property string text
    property string glyph
    property bool prominent: false
    property string help
    property var textStyle: Theme.type.captionMedium
    property real horizontalPadding: Theme.spacing.medium
    property real verticalPadding: Theme.spacing.small
    signal clicked()
    readonly property real glyphWidth: glyph !== "" ? glyphText.implicitWidth + Theme.spacing.small : 0
    implicitWidth: label.implicitWidth + glyphWidth + 2 * horizontalPadding
    implicitHeight: label.implicitHeight + 2 * verticalPadding
    opacity: enabled ? 1 : 0.4
    Accessible.name: text
    Accessible.role: Accessible.Button

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: button.prominent ? Theme.palette.toviButter
             : area.pressed ? Theme.palette.toviRowPressed
             : area.containsMouse ? Theme.palette.toviRowHighlight : Theme.palette.toviSurface
        border.width: button.prominent ? 0 : Theme.controls.hairlinePoints
        border.color: Theme.palette.toviHairline
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: Theme.spacing.small
        Text {
            id: glyphText
            visible: button.glyph !== ""
            text: button.glyph
            textFormat: Text.PlainText
            color: button.prominent ? Theme.palette.toviInk : Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.tiny.size
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            text: button.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            width: Math.max(0, Math.min(implicitWidth,
                                        button.width - 2 * button.horizontalPadding - button.glyphWidth))
            color: button.prominent ? Theme.palette.toviInk : Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: button.textStyle.size
            font.weight: button.textStyle.weight
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    ToolTip.visible: area.containsMouse && help !== ""
    ToolTip.text: help
    ToolTip.delay: 600
}
