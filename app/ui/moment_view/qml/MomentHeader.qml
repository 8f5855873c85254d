import QtQuick
import Tovi.Look
import Tovi.Moment

// The bar above the picture: back on the left, the capture time and day in the middle, the
// timeline and the steps to the previous and next moment on the right.
Item {
    id: header
    required property MomentScreenModel moment

    CapsuleButton {
        objectName: "backButton"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        glyph: "\u2039"
        text: qsTr("Back")
        onClicked: header.moment.close()
    }

    Column {
        anchors.centerIn: parent
        spacing: Theme.spacing.xSmall
        Text {
            objectName: "clockText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: header.moment.clockText
            textFormat: Text.PlainText
            color: Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: header.moment.type.clock.size
            font.weight: header.moment.type.clock.weight
            font.letterSpacing: header.moment.type.clock.tracking
        }
        Text {
            objectName: "dayText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: header.moment.dayText
            textFormat: Text.PlainText
            color: Theme.palette.toviSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.caption.size
        }
    }

    Row {
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: Theme.spacing.small
        CapsuleButton {
            objectName: "timelineButton"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Timeline")
            onClicked: header.moment.openTimeline()
        }
        CircleButton {
            moment: header.moment
            objectName: "previousButton"
            anchors.verticalCenter: parent.verticalCenter
            glyph: "\u2039"
            help: qsTr("Previous moment")
            enabled: header.moment.canGoPrevious
            onClicked: header.moment.goPrevious()
        }
        CircleButton {
            moment: header.moment
            objectName: "nextButton"
            anchors.verticalCenter: parent.verticalCenter
            glyph: "\u203a"
            help: qsTr("Next moment")
            enabled: header.moment.canGoNext
            onClicked: header.moment.goNext()
        }
    }
}
