import QtQuick
import QtQuick.Controls
import Tovi.Look
import Tovi.Moment

// The current moment among its neighbours, by capture time; the current one outlined. A click
// shows that moment.
ListView {
    id: strip
    objectName: "filmstrip"
    readonly property var m: moment.metrics
    height: m.thumbnailHeightPoints + 2 * Theme.spacing.xSmall
    orientation: ListView.Horizontal
    spacing: Theme.spacing.small
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: moment.filmstrip

    delegate: Item {
        width: strip.m.thumbnailWidthPoints
        height: strip.height
        MomentThumbnail {
            anchors.centerIn: parent
            width: strip.m.thumbnailWidthPoints
            height: strip.m.thumbnailHeightPoints
            radius: Theme.radius.thumbnail
            screen: moment
            momentId: modelData.momentId
        }
        Rectangle {
            anchors.centerIn: parent
            width: strip.m.thumbnailWidthPoints
            height: strip.m.thumbnailHeightPoints
            radius: Theme.radius.thumbnail
            color: "transparent"
            border.width: modelData.current ? strip.m.selectedBorderWidthPoints : strip.m.borderWidthPoints
            border.color: modelData.current ? Theme.palette.toviButter : Theme.palette.toviHairline
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: moment.selectFilmstrip(index)
        }
        ToolTip.visible: area.containsMouse
        ToolTip.text: modelData.help
        ToolTip.delay: 600
    }

    function centre() {
        if (moment.filmstripCurrent >= 0) positionViewAtIndex(moment.filmstripCurrent, ListView.Center)
    }
    Component.onCompleted: centre()
    Connections {
        target: moment
        function onDetailChanged() { Qt.callLater(strip.centre) }
    }
}
