import QtQuick
import Tovi.Look
import Tovi.Timeline

// The timeline surface: the selected frame's picture over the whole surface, the backdrop
// gradients, and either the search capsule and the dock or the empty state.
FocusScope {
    id: root
    objectName: "timelineScreen"
    required property TimelineScreenModel timeline
    property bool searchOpen: root.timeline.search.isPresented
    property real searchProgress: root.timeline.search.animatedProgress
    // Both entrances have come to rest (the capsule and dock, and the picture).
    readonly property bool atRest: entrance.atRest && pictureStage.atRest
    focus: true

    Component.onCompleted: {
        root.timeline.start()
        forceActiveFocus()
        entrance.play()
        pictureStage.play()
    }

    // The surface's entrance, played once: the capsule from above, then the dock from below.
    ArrivalStage { id: entrance; objectName: "entrance"; reduced: root.timeline.reducesMotion }
    // The picture fades in each time one arrives where there was none; one picture replacing
    // another swaps at once.
    ArrivalStage { id: pictureStage; reduced: root.timeline.reducesMotion }
    readonly property bool pictureAbsent: !root.timeline.hasPicture
    onPictureAbsentChanged: pictureStage.play()

    // Clicks on the surface stay on it.
    MouseArea { anchors.fill: parent }

    Rectangle {
        anchors.fill: parent
        color: Theme.palette.toviGround
    }

    TimelinePicture {
        id: picture
        objectName: "timelinePicture"
        anchors.fill: parent
        screen: root.timeline
        visible: root.timeline.hasPicture
        opacity: Arrival.share(pictureStage.progress, 0)
    }

    // The selected frame's picture could not be read: said over whatever is shown.
    Rectangle {
        objectName: "pictureFailed"
        visible: root.timeline.pictureFailed && !root.timeline.isEmpty
        anchors.centerIn: parent
        width: failedText.implicitWidth + 32
        height: failedText.implicitHeight + 16
        radius: height / 2
        color: Theme.timeline.surfaceTintFallback
        Text {
            id: failedText
            anchors.centerIn: parent
            text: qsTr("This frame\u2019s picture could not be read")
            textFormat: Text.PlainText
            color: Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.timelineType.sourceSubtitle.size
        }
    }

    // Backdrop: the ground colour darkens the top and the bottom, where capsule and dock lie.
    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 120
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(Theme.palette.toviGround.r, Theme.palette.toviGround.g, Theme.palette.toviGround.b, 0.7) }
            GradientStop { position: 1; color: Qt.rgba(Theme.palette.toviGround.r, Theme.palette.toviGround.g, Theme.palette.toviGround.b, 0) }
        }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 340
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(Theme.palette.toviGround.r, Theme.palette.toviGround.g, Theme.palette.toviGround.b, 0) }
            GradientStop { position: 0.6; color: Qt.rgba(Theme.palette.toviGround.r, Theme.palette.toviGround.g, Theme.palette.toviGround.b, 0.55) }
            GradientStop { position: 1; color: Qt.rgba(Theme.palette.toviGround.r, Theme.palette.toviGround.g, Theme.palette.toviGround.b, 0.8) }
        }
    }

    EmptyState {
        anchors.fill: parent
        visible: root.timeline.isEmpty
        markSize: 44
    }

    SearchCapsule {
        objectName: "searchCapsule"
        visible: !root.timeline.isEmpty
        opacity: (root.searchOpen ? 0 : 1) * Arrival.share(entrance.progress, 0)
        transform: Translate { y: Arrival.offset(entrance.progress, 0, Arrival.Above, root.timeline.reducesMotion).y }
        width: Math.min(root.width * 0.45, 560)
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 16 }
        onClicked: root.timeline.openSearch()
    }
    Loader {
        objectName: "searchLayer"
        anchors.fill: parent
        z: 1
        active: root.timeline.search.isPresented
        // Made again at each opening of the panel.
        Component.onCompleted: setSource("SearchLayer.qml",
                                         { presentation: root.timeline.search, screen: root.timeline })
    }

    TimelineDock {
        id: dock
        objectName: "timelineDock"
        visible: !root.timeline.isEmpty
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: root.timeline.dockMargin }
        anchors.bottomMargin: root.timeline.dockMargin - 28 * root.searchProgress
        opacity: (root.searchProgress <= 0 ? 1 : 1 - Math.min(1, root.searchProgress))
                 * Arrival.share(entrance.progress, 1)
        transform: Translate { y: Arrival.offset(entrance.progress, 1, Arrival.Below, root.timeline.reducesMotion).y }
        surfaceWidth: root.width
        timeline: root.timeline
    }

    // The first zoom once the track is in, for the width the surface has then.
    Connections {
        target: root.timeline
        function onLoadedChanged() { root.timeline.applyInitialScale(root.width) }
        function onTrackChanged() { root.timeline.applyInitialScale(root.width) }
        // The keys come back to the timeline when the date popover closes.
        function onIsChoosingDateChanged() { if (!root.timeline.isChoosingDate) root.forceActiveFocus() }
    }

    // Every key goes through the timeline's one key table.
    Keys.onPressed: (event) => {
        event.accepted = root.timeline.handleKey(event.key, event.modifiers, event.text, event.isAutoRepeat)
    }
}
