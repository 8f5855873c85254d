import QtQuick
import Tovi.Look

// The scale control ("1h", "6h", "Day", "Month") and the "Now" button.
Column {
    id: column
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
                    width: (column.width - 6) / 4; height: 28
                    readonly property bool chosen: timeline.scaleIndex === index
                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        visible: parent.chosen
                        color: Theme.timeline.scalePill
                    }
                    Text {
                        anchors.centerIn: parent
                        text: modelData
                        textFormat: Text.PlainText
                        color: parent.chosen ? "white" : Theme.timeline.scaleText
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.type.scale.size
                        font.weight: parent.chosen ? Theme.type.scaleSelected.weight : Theme.type.scale.weight
                    }
                    MouseArea {
                        objectName: "scale_" + modelData
                        anchors.fill: parent
                        onClicked: timeline.setScaleIndex(index, column.surfaceWidth)
                    }
                }
            }
        }
    }
    Rectangle {
        width: parent.width; height: 34
        radius: 17
        color: Theme.palette.toviButter
        Text {
            anchors.centerIn: parent
            text: qsTr("Now")
            textFormat: Text.PlainText
            color: Theme.palette.toviInk
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.now.size
            font.weight: Theme.type.now.weight
        }
        MouseArea { anchors.fill: parent; onClicked: timeline.jumpToToday() }
    }
}
