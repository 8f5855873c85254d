pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look
import Tovi.Search

// One result: the thumbnail with the matched lines marked, the title with the day and time, and
// the first matched line with the search words marked (the application's name for a recent
// moment). Hover, press and click go to the screen.
Item {
    id: card
    required property SearchScreenModel screen
    required property int index
    required property var hitId
    required property string title
    required property string day
    required property string caption
    required property string markedCaption
    required property bool isMatch
    required property bool selected
    required property bool hovered

    readonly property real inset: Theme.spacing.small
    readonly property int captionLineLimit: 2
    readonly property int titleLineLimit: 1

    Component.onCompleted: screen.requestThumbnail(index)

    Item {
        id: body
        anchors.fill: parent
        scale: area.pressed ? 0.98 : 1
        Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

        Rectangle {
            anchors.fill: parent
            radius: Theme.radius.card
            color: card.selected ? Theme.palette.toviCardSelected
                 : card.hovered ? Theme.palette.toviCardHover : "transparent"
        }
        Column {
            anchors { fill: parent; margins: card.inset }
            spacing: Theme.spacing.small

            SearchThumbnail {
                objectName: "thumbnail"
                width: parent.width
                height: width / 1.6
                screen: card.screen
                hitId: card.hitId
            }
            Item {
                width: parent.width
                height: Math.max(titleText.height, dayText.height)
                Text {
                    id: titleText
                    anchors { left: parent.left; right: dayText.left; rightMargin: Theme.spacing.small }
                    text: card.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: card.titleLineLimit
                    color: Theme.palette.toviText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.bodyMedium.size
                    font.weight: Theme.type.bodyMedium.weight
                }
                Text {
                    id: dayText
                    anchors { right: parent.right; baseline: titleText.baseline }
                    text: card.day
                    textFormat: Text.PlainText
                    maximumLineCount: card.titleLineLimit
                    color: Theme.palette.toviSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.caption.size
                }
            }
            Text {
                objectName: "caption"
                width: parent.width
                height: Math.min(implicitHeight, card.captionLineLimit * 16)
                clip: true
                // Recorded text: plain, or rich text built in C++ from the escaped line.
                text: card.isMatch ? card.markedCaption : card.caption
                textFormat: card.isMatch ? Text.RichText : Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: card.captionLineLimit
                color: card.isMatch ? Theme.palette.toviReadingText : Theme.palette.toviSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.caption.size
                lineHeightMode: Text.FixedHeight
                lineHeight: 16
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onContainsMouseChanged: card.screen.hover(card.index, containsMouse)
        onClicked: card.screen.open(card.index)
    }
}
