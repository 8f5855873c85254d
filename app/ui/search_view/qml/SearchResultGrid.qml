pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look
import Tovi.Search

// The hits of the current search, or the recent moments while the query is empty, as cards in a
// scrolling grid of three columns; "No matches" once a search found nothing; nothing at all for
// an empty query without recent moments.
Item {
    id: area
    required property SearchScreenModel screen
    readonly property int columnCount: 3
    readonly property real columnSpacing: Theme.spacing.large
    readonly property real rowSpacing: Theme.spacing.xxLarge
    readonly property real bottomInset: Theme.spacing.medium
    // The cards' own entrance, replayed when the screen switches between recent moments and hits.
    property real cardsProgress: 1
    clip: true

    // A card's height for its width: insets, the thumbnail at 1.6 to 1, the title row and two
    // caption lines, 8 apart.
    function cardHeight(w) {
        return 2 * Theme.spacing.small + (w - 2 * Theme.spacing.small) / 1.6 + Theme.spacing.small
               + 18 + Theme.spacing.small + 2 * 16
    }
    function arrival(n) {
        const part = Math.min(Math.max(n, 0), 5)
        return Math.max(0, Math.min(1, (cardsProgress - part * 0.08) / 0.6))
    }
    NumberAnimation {
        id: cardsStage
        target: area
        property: "cardsProgress"
        from: 0; to: 1
        duration: 700
        easing.type: Easing.OutCubic
    }
    Component.onCompleted: cardsStage.restart()
    Connections {
        target: area.screen
        function onShowingRecentChanged() { cardsStage.restart() }
        function onSelectedIndexChanged() {
            if (area.screen.selectedIndex >= 0) grid.positionViewAtIndex(area.screen.selectedIndex, GridView.Center)
        }
    }

    Text {
        objectName: "noMatches"
        visible: area.screen.gridContent === "noMatches"
        width: parent.width
        text: qsTr("No matches")
        textFormat: Text.PlainText
        color: Theme.palette.toviSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.body.size
    }
    Text {
        id: heading
        objectName: "recentHeading"
        visible: area.screen.gridContent === "recent"
        text: qsTr("Recent")
        textFormat: Text.PlainText
        color: Theme.palette.toviSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.caption.size
    }

    GridView {
        id: grid
        objectName: "resultGrid"
        visible: area.screen.gridContent === "recent" || area.screen.gridContent === "results"
        anchors { left: parent.left; bottom: parent.bottom
                  top: heading.visible ? heading.bottom : parent.top
                  topMargin: heading.visible ? Theme.spacing.medium : 0 }
        // Each cell holds its card and the gap after it; the last column's gap lies outside.
        readonly property real cardWidth: (area.width - (area.columnCount - 1) * area.columnSpacing) / area.columnCount
        cellWidth: cardWidth + area.columnSpacing
        cellHeight: area.cardHeight(cardWidth) + area.rowSpacing
        width: area.width + area.columnSpacing
        bottomMargin: area.bottomInset
        boundsBehavior: Flickable.StopAtBounds
        model: area.screen.cards
        delegate: SearchResultCard {
            id: card
            width: grid.cardWidth
            height: area.cardHeight(grid.cardWidth)
            screen: area.screen
            readonly property real t: area.arrival(index)
            opacity: t
            transform: Translate { y: 12 * (1 - card.t) }
        }
    }
}
