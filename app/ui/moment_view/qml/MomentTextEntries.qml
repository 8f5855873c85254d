pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look

// Title and value entries of the frame's text, each with its detail lines; all selectable.
Column {
    id: entries
    required property var block
    required property var metrics
    objectName: "entries"
    width: parent ? parent.width : 0
    spacing: Theme.spacing.small
    Repeater {
        model: entries.block.entries
        Column {
            id: entry
            required property var modelData
            width: parent.width
            spacing: entries.metrics.titleDetailSpacingPoints
            Item {
                width: parent.width
                height: Math.max(title.height, value.height)
                TextEdit {
                    id: title
                    width: Math.max(0, parent.width - value.width - Theme.spacing.small)
                    text: entry.modelData.title
                    textFormat: TextEdit.RichText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.NoWrap
                    clip: true
                    color: Theme.palette.toviReadingText
                    selectionColor: Theme.palette.toviSelection
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.body.size
                }
                TextEdit {
                    id: value
                    anchors.right: parent.right
                    anchors.baseline: title.baseline
                    text: entry.modelData.value
                    textFormat: TextEdit.RichText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.NoWrap
                    color: Theme.palette.toviSecondary
                    selectionColor: Theme.palette.toviSelection
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.caption.size
                }
            }
            Repeater {
                model: entry.modelData.details
                TextEdit {
                    required property string modelData
                    width: parent.width
                    text: modelData
                    textFormat: TextEdit.RichText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.NoWrap
                    clip: true
                    color: Theme.palette.toviSecondary
                    selectionColor: Theme.palette.toviSelection
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.caption.size
                }
            }
        }
    }
}
