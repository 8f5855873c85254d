import QtQuick
import QtQuick.Controls
import Tovi.Look
import Tovi.Moment

// The sheet that sets a reminder at a picked date and time. It is open exactly while the model
// says so; the picker writes every change to the model's reminder date at once.
Popup {
    id: sheet
    required property MomentScreenModel moment
    objectName: "reminderPicker"
    modal: true
    width: sheet.moment.metrics.pickerWidthPoints
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: Theme.spacing.xxLarge
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: sheet.moment.reminderPickerPresented = false
    Connections {
        target: sheet.moment
        function onReminderPickerPresentedChanged() {
            if (sheet.moment.reminderPickerPresented) sheet.open()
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
            font.pixelSize: sheet.moment.type.title.size
            font.weight: sheet.moment.type.title.weight
            font.letterSpacing: sheet.moment.type.title.tracking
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
            date: sheet.moment.reminderDate
            onPicked: (date) => sheet.moment.reminderDate = date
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
                onClicked: sheet.moment.setReminder()
            }
        }
    }
}
