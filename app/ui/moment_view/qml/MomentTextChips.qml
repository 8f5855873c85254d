pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look

// Short items of the frame's text as chips.
Flow {
    id: chips
    required property var block
    required property var metrics
    objectName: "chips"
    width: parent ? parent.width : 0
    spacing: Theme.spacing.xSmall
    Repeater {
        model: chips.block.items
        Rectangle {
            id: item
            required property string modelData
            width: chip.implicitWidth + 2 * Theme.spacing.small
            height: chip.implicitHeight + 2 * chips.metrics.chipVerticalPaddingPoints
            radius: height / 2
            color: Theme.palette.toviSurface
            Text {
                id: chip
                anchors.centerIn: parent
                text: item.modelData
                textFormat: Text.RichText
                color: Theme.palette.toviReadingText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.caption.size
            }
        }
    }
}
