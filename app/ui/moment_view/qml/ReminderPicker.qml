import QtQuick
import QtQuick.Controls
import Tovi.Look

// The sheet that sets a reminder at a picked date and time. It is open exactly while the model
// says so; the picker writes every change to the model's reminder date at once.
Popup {
    id: sheet
    objectName: "reminderPicker"
    modal: true
    width: moment.metrics.pickerWidthPoints
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: Theme.spacing.xxLarge
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: moment.reminderPickerPresented = false
    Connections {
        target: moment
        function onReminderPickerPresentedChanged() {
            if (moment.reminderPickerPresented) sheet.open()
            else sheet.close()
        }
    }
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
        Text {
            text: qsTr("When")
            textFormat: Text.PlainText
            color: Theme.palette.toviSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.body.size
        }
        DateTimePicker {
            objectName: "reminderDatePicker"
            anchors.horizontalCenter: parent.horizontalCenter
            date: moment.reminderDate
            onPicked: (date) => moment.reminderDate = date
        }
        Row {
            anchors.right: parent.right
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
