pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look
import Tovi.Activity

// The period picker (Day, Week, Month) and the stepper through periods.
Item {
    id: bar
    required property ActivityScreenModel screen
    readonly property real pickerWidthPoints: 240
    readonly property real stepButtonSizePoints: 20
    readonly property real dateMinimumWidthPoints: 96
    height: 30

    Rectangle {
        id: picker
        objectName: "periodPicker"
        width: bar.pickerWidthPoints
        height: bar.height
        radius: height / 2
        color: Theme.palette.toviSurface
        border.color: Theme.palette.toviHairline
        border.width: Theme.controls.hairlinePoints
        Row {
            anchors.fill: parent
            anchors.margins: 2
            Repeater {
                model: bar.screen.periodTitles
                delegate: Rectangle {
                    required property int index
                    required property string modelData
                    objectName: "period" + modelData
                    width: (picker.width - 4) / 3
                    height: picker.height - 4
                    radius: height / 2
                    color: bar.screen.periodIndex === index ? Theme.palette.toviRowPressed : "transparent"
                    ToviText {
                        anchors.centerIn: parent
                        style: bar.screen.type.body
                        text: parent.modelData
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: bar.screen.choosePeriod(parent.index)
                    }
                }
            }
        }
    }

    Rectangle {
        id: stepper
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: stepRow.width + 24
        height: stepRow.height + 16
        radius: height / 2
        color: Theme.palette.toviSurface
        border.color: Theme.palette.toviHairline
        border.width: Theme.controls.hairlinePoints
        Row {
            id: stepRow
            anchors.centerIn: parent
            spacing: 8
            Item {
                objectName: "stepBack"
                width: bar.stepButtonSizePoints
                height: bar.stepButtonSizePoints
                ToviText {
                    anchors.centerIn: parent
                    style: bar.screen.type.tiny
                    text: "\u2039"
                    font.pixelSize: 16
                }
                MouseArea { anchors.fill: parent; onClicked: bar.screen.step(-1) }
            }
            ToviText {
                objectName: "stepperTitle"
                width: Math.max(bar.dateMinimumWidthPoints, implicitWidth)
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                style: bar.screen.type.captionMedium
                text: bar.screen.stepperTitle
            }
            Item {
                objectName: "stepForward"
                width: bar.stepButtonSizePoints
                height: bar.stepButtonSizePoints
                enabled: bar.screen.canGoForward
                ToviText {
                    anchors.centerIn: parent
                    style: bar.screen.type.tiny
                    text: "\u203a"
                    font.pixelSize: 16
                    color: bar.screen.canGoForward ? Theme.palette.toviText : Theme.palette.toviSecondary
                }
                MouseArea { anchors.fill: parent; onClicked: bar.screen.step(1) }
            }
        }
    }
}
