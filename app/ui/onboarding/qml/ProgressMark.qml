pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look

// The progress mark: four bars of rising height, `heated` of them glowing.
Item {
    id: mark
    property int heated: 0
    property real side: 30
    width: side
    height: side
    Row {
        anchors.centerIn: parent
        spacing: mark.side * 0.08
        Repeater {
            model: 4
            Rectangle {
                required property int index
                anchors.bottom: parent.bottom
                width: mark.side * 0.16
                height: mark.side * (0.35 + 0.2 * index)
                radius: width / 2
                color: index < mark.heated ? Theme.heatColor(2 + index) : Theme.palette.toviCardSelected
            }
        }
    }
}
