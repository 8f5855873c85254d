import QtQuick
import Tovi.Look
import Tovi.Shortcuts

// The click-to-record button of one global shortcut. `model` is the ShortcutsModel, `action`
// "timeline" or "search".
Rectangle {
    id: button
    required property ShortcutsModel model
    property string action
    readonly property bool recordingThis: button.model !== null && button.model.recording === button.action
    readonly property string label: button.model ? button.model.buttonLabels[button.action] ?? "" : ""

    objectName: "recorder-" + action
    implicitWidth: Math.max(92, caption.implicitWidth + 2 * Theme.spacing.medium)
    implicitHeight: 24
    radius: Theme.radius.row
    color: area.pressed ? Theme.palette.toviRowPressed : Theme.palette.toviSurface
    border.width: Theme.controls.hairlinePoints
    border.color: recordingThis ? Theme.palette.toviButter : Theme.palette.toviHairline

    Text {
        id: caption
        anchors.centerIn: parent
        text: button.label
        textFormat: Text.PlainText
        color: button.recordingThis ? Theme.palette.toviButter : Theme.palette.toviText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.body.size
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            if (button.recordingThis) button.model.cancelRecording();
            else button.model.beginRecording(button.action);
        }
    }
    // Going away (another section, the window closing) ends this button's recording.
    Component.onDestruction: if (button.model && button.model.recording === button.action) button.model.cancelRecording()
    ToolTipText { visible: area.containsMouse; text: button.model ? button.model.buttonHelps[button.action] ?? "" : "" }

    component ToolTipText: Text {
        anchors.top: parent.bottom
        anchors.topMargin: Theme.spacing.xSmall
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.PlainText
        color: Theme.palette.toviSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.caption.size
    }
}
