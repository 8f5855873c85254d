pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tovi.Look
import Tovi.Moment

// The current moment among its neighbours, by capture time; the current one outlined. A click
// shows that moment.
ListView {
    id: strip
    required property MomentScreenModel moment
    objectName: "filmstrip"
    readonly property var m: strip.moment.metrics
    height: m.thumbnailHeightPoints + 2 * Theme.spacing.xSmall
    orientation: ListView.Horizontal
    spacing: Theme.spacing.small
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: strip.moment.filmstrip

    delegate: Item {
        id: shot
        required property var modelData
        required property int index
        width: strip.m.thumbnailWidthPoints
        height: strip.height
        MomentThumbnail {
            anchors.centerIn: parent
            width: strip.m.thumbnailWidthPoints
            height: strip.m.thumbnailHeightPoints
            radius: Theme.radius.thumbnail
            screen: strip.moment
            momentId: shot.modelData.momentId
        }
        Rectangle {
            anchors.centerIn: parent
            width: strip.m.thumbnailWidthPoints
            height: strip.m.thumbnailHeightPoints
            radius: Theme.radius.thumbnail
            color: "transparent"
            border.width: shot.modelData.current ? strip.m.selectedBorderWidthPoints : strip.m.borderWidthPoints
            border.color: shot.modelData.current ? Theme.palette.toviButter : Theme.palette.toviHairline
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: strip.moment.selectFilmstrip(shot.index)
        }
        ToolTip.visible: area.containsMouse
        ToolTip.text: shot.modelData.help
        ToolTip.delay: 600
    }

    function centre() {
        if (strip.moment.filmstripCurrent >= 0) positionViewAtIndex(strip.moment.filmstripCurrent, ListView.Center)
    }
    Component.onCompleted: centre()
    // Once the new detail's rows are in place.
    Timer { id: centring; interval: 0; onTriggered: strip.centre() }
    Connections {
        target: strip.moment
        function onDetailChanged() { centring.restart() }
    }
}
