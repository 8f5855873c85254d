import QtQuick
import QtQuick.Controls
import Tovi.Look

// The sheet that sets a reminder at a picked date and time.
Popup {
    id: sheet
    objectName: "reminderPicker"
    modal: true
    width: moment.metrics.pickerWidthPoints
    padding: Theme.spacing.xxLarge
    visible: moment.reminderPickerPresented
    onClosed: moment.reminderPickerPresented = false
    background: Rectangle {
        radius: Theme.radius.group
        color: Theme.palette.toviGround
        border.width: Theme.controls.hairlinePoints
        border.color: Theme.palette.toviHairline
    }
    contentItem: Column {
        spacing: Theme.spacing.large
        Text {
            text: qsTr("Remind me")
            textFormat: Text.PlainText
            color: Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: moment.type.title.size
            font.weight: moment.type.title.weight
            font.letterSpacing: moment.type.title.tracking
        }
        Row {
            width: parent.width
            spacing: Theme.spacing.small
            CapsuleButton {
                objectName: "cancelReminder"
                text: qsTr("Cancel")
                onClicked: sheet.close()
            }
            CapsuleButton {
                objectName: "setReminder"
                prominent: true
                text: qsTr("Set reminder")
                onClicked: moment.setReminder()
            }
        }
    }
}
