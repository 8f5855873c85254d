import QtQuick
import QtQuick.Window
import Tovi.Look
import Tovi.Search

// The search screen: the query row, a hairline, the filter row and the grid of result cards.
//
// How a host builds it: make a tovi::ui::SearchScreen (C++, app/ui/search_view) with the memory,
// an empty query, its surface (panel or host) and the two callbacks (open a moment with the words
// to mark; close), then either call its createItem(engine, hostItem), or import Tovi.Search and
// declare `SearchScreen { model: thatObject }` (the object is parented to nothing then: the host
// owns it). A host that plays its own entrance sets `arrivalProgress` (0 to 1); it stays 1
// otherwise. `markBounds` is the square of the query
// row's product mark in the screen's coordinates (drawn only on the panel surface, always in
// place), where a host lands a mark of its own. The screen starts its model and keys when it is
// completed; the query field takes the focus.
FocusScope {
    id: root
    objectName: "searchScreen"
    required property SearchScreenModel model
    // The host's entrance on the host surface; the panel plays its own.
    property real arrivalProgress: 1
    readonly property real progress: model.drawsPanel ? stage.progress : arrivalProgress
    readonly property real dividerHeightPoints: Theme.controls.hairlinePoints
    readonly property rect markBounds: Qt.rect(content.x + query.x + query.markBounds.x,
                                               content.y + query.y + query.markBounds.y,
                                               query.markBounds.width, query.markBounds.height)
    focus: true

    // The keys act only while the screen is visible in its window.
    readonly property var hostWindow: Window.window
    onHostWindowChanged: model.setWindow(hostWindow)
    onVisibleChanged: model.setShown(visible)

    // An entrance part: t of part n (0 to 5 and beyond together) for the stage's progress.
    function arrival(n, p) {
        const part = Math.min(Math.max(n, 0), 5)
        return Math.max(0, Math.min(1, (p - part * 0.08) / 0.6))
    }

    QtObject {
        id: stage
        property real progress: 0
    }
    NumberAnimation {
        id: stageAnimation
        target: stage
        property: "progress"
        from: 0
        to: 1
        duration: 700
        easing.type: Easing.OutCubic
    }

    Component.onCompleted: {
        if (model.drawsPanel) stageAnimation.start()
        model.setWindow(hostWindow)
        model.setShown(visible)
        model.start()
        query.takeFocus()
    }

    // Clicks on the surface stay on it.
    MouseArea { anchors.fill: parent }

    Loader {
        id: glass
        objectName: "searchGlass"
        active: root.model.drawsPanel
        anchors.fill: parent
        sourceComponent: GlassPanel { radius: Theme.radius.panel }
        readonly property real t: root.arrival(0, root.progress)
        opacity: t
        transform: Scale {
            origin.x: glass.width / 2
            origin.y: glass.height / 2
            xScale: 1 - 0.02 * (1 - glass.t)
            yScale: 1 - 0.02 * (1 - glass.t)
        }
    }

    Column {
        id: content
        anchors { fill: parent; margins: Theme.spacing.xxLarge }
        spacing: 0

        SearchQueryRow {
            id: query
            width: parent.width
            screen: root.model
            readonly property real t: root.arrival(1, root.progress)
            opacity: t
            transform: Translate { y: -12 * (1 - query.t) }
        }
        Item { width: 1; height: Theme.spacing.large }
        Rectangle {
            id: divider
            width: parent.width
            height: root.dividerHeightPoints
            color: Theme.palette.toviHairline
            readonly property real t: root.arrival(2, root.progress)
            opacity: t
            transform: Translate { y: 12 * (1 - divider.t) }
        }
        Item { width: 1; height: Theme.spacing.large }
        SearchFilterRow {
            id: filters
            screen: root.model
            readonly property real t: root.arrival(3, root.progress)
            opacity: t
            transform: Translate { y: 12 * (1 - filters.t) }
        }
        Item { width: 1; height: Theme.spacing.large }
        SearchResultGrid {
            id: grid
            width: parent.width
            height: content.height - y
            screen: root.model
            readonly property real t: root.arrival(4, root.progress)
            opacity: t
            transform: Translate { y: 12 * (1 - grid.t) }
        }
    }
}
