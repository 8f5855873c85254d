import QtQuick
import Tovi.Look
import Tovi.Onboarding

// The try-out of the step's global shortcut: its key caps, whether it was tried, and a button
// to record another one on the spot. Everything comes from the onboarding controller.
Column {
    id: tryOut
    required property OnboardingController onboarding
    spacing: Theme.spacing.xxLarge

    Row {
        objectName: "tryCaps"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Theme.spacing.small
        opacity: tryOut.onboarding && tryOut.onboarding.tryDimmed ? 0.35 : 1
        Repeater {
            model: tryOut.onboarding ? tryOut.onboarding.tryCaps : []
            KeyCap {
                required property var modelData
                width: modelData.width
                glyph: modelData.glyph
                name: modelData.name
                pressed: modelData.pressed
            }
        }
    }
    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Theme.spacing.medium
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Theme.spacing.small
            readonly property string state: tryOut.onboarding ? tryOut.onboarding.tryState : ""
            Rectangle {
                visible: parent.state === "done"
                anchors.verticalCenter: parent.verticalCenter
                width: 16; height: 16; radius: 8
                color: Theme.palette.toviButter
                Text {
                    anchors.centerIn: parent
                    text: "\u2713"
                    color: Theme.palette.toviInk
                    font.pixelSize: Theme.type.caption.size
                    font.weight: Font.Bold
                }
            }
            Text {
                objectName: "tryStatus"
                text: tryOut.onboarding ? tryOut.onboarding.tryStatus : ""
                textFormat: Text.PlainText
                color: parent.state === "problem" || parent.state === "unregistered" ? Theme.palette.toviCoral
                     : parent.state === "waiting" ? Theme.palette.toviSecondary : Theme.palette.toviText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.body.size
            }
        }
        Text {
            objectName: "tryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: tryOut.onboarding ? tryOut.onboarding.tryButton : ""
            textFormat: Text.PlainText
            color: Theme.palette.toviSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.bodyMedium.size
            font.weight: Theme.type.bodyMedium.weight
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: tryOut.onboarding.toggleTryRecording() }
        }
    }
}
