import QtQuick
import Tovi.Look

// The frame's text in reading order: paragraphs (selectable), short items as chips, and title
// and value entries (selectable). Marked text is built by the screen from escaped text.
Item {
    id: text
    readonly property var m: moment.metrics
    clip: true

    Text {
        objectName: "noText"
        visible: !moment.hasLines
        y: Theme.spacing.small
        text: qsTr("No text on screen")
        textFormat: Text.PlainText
        color: Theme.palette.toviSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.body.size
    }

    Flickable {
        id: flick
        objectName: "textFlick"
        visible: moment.hasLines
        anchors.fill: parent
        contentWidth: width
        contentHeight: blocks.height + text.m.topFadePoints + text.m.bottomFadePoints
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: blocks
            y: text.m.topFadePoints
            width: flick.width
            spacing: Theme.spacing.large
            Repeater {
                model: moment.blocks
                // Built a few at a time over the next frames, so a long text never holds back the
                // picture.
                Loader {
                    asynchronous: true
                    width: blocks.width
                    readonly property var block: modelData
                    sourceComponent: block.kind === "items" ? items
                                   : block.kind === "entries" ? entries : paragraph
                }
            }
        }
    }

    Component {
        id: paragraph
        TextEdit {
            objectName: "paragraph"
            width: parent ? parent.width : 0
            text: block.html
            textFormat: TextEdit.RichText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: Theme.palette.toviReadingText
            selectionColor: Theme.palette.toviSelection
            selectedTextColor: Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.body.size
        }
    }

    Component {
        id: items
        Flow {
            objectName: "chips"
            width: parent ? parent.width : 0
            spacing: Theme.spacing.xSmall
            Repeater {
                model: block.items
                Rectangle {
                    width: chip.implicitWidth + 2 * Theme.spacing.small
                    height: chip.implicitHeight + 2 * text.m.chipVerticalPaddingPoints
                    radius: height / 2
                    color: Theme.palette.toviSurface
                    Text {
                        id: chip
                        anchors.centerIn: parent
                        text: modelData
                        textFormat: Text.RichText
                        color: Theme.palette.toviReadingText
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.type.caption.size
                    }
                }
            }
        }
    }

    Component {
        id: entries
        Column {
            objectName: "entries"
            width: parent ? parent.width : 0
            spacing: Theme.spacing.small
            Repeater {
                model: block.entries
                Column {
                    width: parent.width
                    spacing: text.m.titleDetailSpacingPoints
                    Item {
                        width: parent.width
                        height: Math.max(title.height, value.height)
                        TextEdit {
                            id: title
                            width: Math.max(0, parent.width - value.width - Theme.spacing.small)
                            text: modelData.title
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
                            text: modelData.value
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
                        model: modelData.details
                        TextEdit {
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
    }
}
