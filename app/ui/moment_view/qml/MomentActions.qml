import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovi.Look
import Tovi.Moment

// The moment's actions: open its page or application, copy its text, and the reminder menu.
RowLayout {
    id: actions
    required property MomentScreenModel moment
    spacing: Theme.spacing.small

    CapsuleButton {
        objectName: "primaryAction"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        prominent: true
        text: actions.moment.primaryActionTitle
        textStyle: Theme.type.bodyMedium
        verticalPadding: Theme.spacing.medium
        onClicked: actions.moment.openPage()
    }
    CapsuleButton {
        objectName: "copyTextAction"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        text: qsTr("Copy text")
        textStyle: Theme.type.bodyMedium
        verticalPadding: Theme.spacing.medium
        onClicked: actions.moment.copyText()
    }
    CircleButton {
        id: bell
        moment: actions.moment
        objectName: "remindMe"
        width: Theme.controls.circleButtonPoints + Theme.spacing.small
        height: width
        help: qsTr("Remind me")
        onClicked: menu.popup(bell, 0, bell.height)
        // A bell: dome, rim and clapper.
        Canvas {
            anchors.centerIn: parent
            width: actions.moment.metrics.reminderIconSizePoints
            height: width
            onPaint: {
                const ctx = getContext("2d")
                const s = width
                ctx.reset()
                ctx.fillStyle = Theme.palette.toviText
                ctx.beginPath()
                ctx.moveTo(s * 0.5, s * 0.08)
                ctx.bezierCurveTo(s * 0.2, s * 0.08, s * 0.22, s * 0.45, s * 0.2, s * 0.62)
                ctx.lineTo(s * 0.1, s * 0.76)
                ctx.lineTo(s * 0.9, s * 0.76)
                ctx.lineTo(s * 0.8, s * 0.62)
                ctx.bezierCurveTo(s * 0.78, s * 0.45, s * 0.8, s * 0.08, s * 0.5, s * 0.08)
                ctx.fill()
                ctx.beginPath()
                ctx.arc(s * 0.5, s * 0.84, s * 0.1, 0, 2 * Math.PI)
                ctx.fill()
            }
        }
    }

    Menu {
        id: menu
        objectName: "reminderMenu"
        palette.window: Theme.palette.toviGround
        palette.windowText: Theme.palette.toviText
        palette.base: Theme.palette.toviGround
        palette.text: Theme.palette.toviText
        palette.buttonText: Theme.palette.toviText
        palette.highlight: Theme.palette.toviRowPressed
        palette.highlightedText: Theme.palette.toviText
        palette.light: Theme.palette.toviHairline
        palette.mid: Theme.palette.toviHairline
        palette.dark: Theme.palette.toviHairline
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.body.size
        MenuItem { text: qsTr("Later today"); onTriggered: actions.moment.remindLaterToday() }
        MenuItem { text: qsTr("Tomorrow morning"); onTriggered: actions.moment.remindTomorrow() }
        MenuItem { text: qsTr("Next week"); onTriggered: actions.moment.remindNextWeek() }
        MenuSeparator {}
        MenuItem { text: qsTr("Pick a date..."); onTriggered: actions.moment.reminderPickerPresented = true }
    }
}
