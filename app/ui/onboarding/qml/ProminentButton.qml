import QtQuick
import Tovi.Look

// The primary action: butter with ink text; flat and dimmed while disabled.
Rectangle {
    id: button
    property string title
    property bool large: true
    signal clicked()

    implicitWidth: label.implicitWidth + 2 * (large ? Theme.spacing.xxLarge : Theme.spacing.medium)
    implicitHeight: large ? 44 : 28
    radius: height / 2
    color: enabled ? Theme.palette.toviButter : Theme.palette.toviDisabledFill
    opacity: area.pressed ? 0.85 : 1

    Text {
        id: label
        anchors.centerIn: parent
        text: button.title
        textFormat: Text.PlainText
        color: button.enabled ? Theme.palette.toviInk : Theme.palette.toviSecondary
        font.family: Theme.fontFamily
        font.pixelSize: button.large ? Theme.type.headline.size : Theme.type.bodyMedium.size
        font.weight: button.large ? Theme.type.headline.weight : Theme.type.bodyMedium.weight
    }
    MouseArea { id: area; anchors.fill: parent; onClicked: button.clicked() }
}
