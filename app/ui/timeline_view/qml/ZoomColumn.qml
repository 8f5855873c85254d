pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovi.Look
import Tovi.Timeline

// The scale control ("1h", "6h", "Day", "Month") and the "Now" button.
Column {
    id: column
    required property TimelineScreenModel timeline
    property real surfaceWidth
    width: 176
    spacing: 10
    Rectangle {
        width: parent.width; height: 34
        radius: 17
        color: Theme.timeline.scaleFill
        Row {
            anchors.fill: parent
            anchors.margins: 3
            Repeater {
                model: ["1h", "6h", "Day", "Month"]
                Item {
                    id: scale
                    required property int index
                    required property string modelData
                    width: (column.width - 6) / 4; height: 28
                    readonly property bool chosen: column.timeline.scaleIndex === index
                    // The pill's shadow: black at 0.2, one point down.
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 1; anchors.bottomMargin: -1
                        radius: 14
                        visible: parent.chosen
                        color: Qt.rgba(0, 0, 0, 0.2)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        visible: parent.chosen
                        color: Theme.timeline.scalePill
                    }
                    Text {
                        anchors.centerIn: parent
                        text: scale.modelData
                        textFormat: Text.PlainText
                        color: parent.chosen ? "white" : Theme.timeline.scaleText
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.type.scale.size
                        font.weight: parent.chosen ? Theme.type.scaleSelected.weight : Theme.type.scale.weight
                    }
                    MouseArea {
                        objectName: "scale_" + scale.modelData
                        anchors.fill: parent
                        onClicked: column.timeline.setScaleIndex(scale.index, column.surfaceWidth)
                    }
                }
            }
        }
    }
    Rectangle {
        objectName: "now"
        width: parent.width; height: 34
        radius: 17
        color: Theme.palette.toviButter
        enabled: column.timeline.canGoNow
        opacity: enabled ? 1 : 0.5
        Text {
            anchors.centerIn: parent
            text: qsTr("Now")
            textFormat: Text.PlainText
            color: Theme.palette.toviInk
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.now.size
            font.weight: Theme.type.now.weight
        }
        MouseArea { id: nowArea; anchors.fill: parent; hoverEnabled: true; onClicked: column.timeline.jumpToToday() }
        ToolTip.visible: nowArea.containsMouse
        ToolTip.text: qsTr("Go to the newest frame")
        ToolTip.delay: 600
    }
}
