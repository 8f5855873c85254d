pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look
import Tovi.Moment

// The frame's text in reading order: paragraphs (selectable), short items as chips, and title
// and value entries (selectable). Marked text is built by the screen from escaped text.
Item {
    id: text
    required property MomentScreenModel moment
    readonly property var m: text.moment.metrics
    clip: true

    Text {
        objectName: "noText"
        visible: !text.moment.hasLines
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
        visible: text.moment.hasLines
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
                model: text.moment.blocks
                // Built a few at a time over the next frames, so a long text never holds back the
                // picture.
                Loader {
                    id: block
                    required property var modelData
                    asynchronous: true
                    width: blocks.width
                    Component.onCompleted: {
                        const kind = block.modelData.kind
                        if (kind === "items")
                            setSource("MomentTextChips.qml", { block: block.modelData, metrics: text.m })
                        else if (kind === "entries")
                            setSource("MomentTextEntries.qml", { block: block.modelData, metrics: text.m })
                        else
                            setSource("MomentTextParagraph.qml", { block: block.modelData })
                    }
                }
            }
        }
    }
}
