import QtQuick
import Tovi.Look
import Tovi.Onboarding

// The welcome page: the welcome art's place at the top, then, once `showsCopy` turns true, the
// headline, one sentence and "Get started" rising into place.
Item {
    id: welcome
    required property OnboardingController onboarding

    // The welcome art goes here (318 points tall); until it arrives the space stays plain.
    Item {
        id: art
        objectName: "welcomeArt"
        width: parent.width
        height: 318
    }
    Column {
        id: copy
        objectName: "welcomeCopy"
        visible: welcome.onboarding !== null && welcome.onboarding.showsCopy
        y: 318 + (1 - arrival) * 16
        opacity: arrival
        width: parent.width
        spacing: Theme.spacing.medium
        property real arrival
        onVisibleChanged: if (visible) rise.start()
        NumberAnimation on arrival { id: rise; running: false; from: 0; to: 1; duration: 450; easing.type: Easing.OutCubic }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Every moment leaves an echo."
            color: Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.welcomeTitle.size
            font.weight: Theme.type.welcomeTitle.weight
            font.letterSpacing: Theme.type.welcomeTitle.tracking
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 400
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Tovi remembers what you see on your screen, so you can find it again. It all stays on this computer."
            color: Theme.palette.toviSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.lead.size
        }
        Item { width: 1; height: Theme.spacing.xxLarge - Theme.spacing.medium }
        ProminentButton {
            objectName: "getStarted"
            anchors.horizontalCenter: parent.horizontalCenter
            title: "Get started"
            onClicked: welcome.onboarding.proceed()
        }
    }
}
