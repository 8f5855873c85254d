import QtQuick
import QtQuick.Controls.Basic
import Tovi.Look
import Tovi.Timeline

// The glass dock: where the user is (application, title, clock and date), the actions on the
// selected frame, and the scrubber strip with the zoom column.
Item {
    id: dock
    required property TimelineScreenModel timeline
    property real surfaceWidth
    height: 194

    GlassPanel { anchors.fill: parent }

    // Header, 38 high: source on the left, clock and date centred over the playhead, actions right.
    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 18; leftMargin: 24; rightMargin: 24 }
        height: 38
        readonly property real playheadX: Math.max(0, (width - 176 - 16) * 0.5)
        readonly property real clusterLeft: playheadX - (clock.implicitWidth + 10 + dateText.implicitWidth) * 0.5

        Row {
            id: source
            visible: dock.timeline.hasSegment
            spacing: 12
            width: Math.max(0, header.clusterLeft - 12)
            clip: true
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                width: 30; height: 30; radius: 8
                color: Theme.timeline.monogramFill
                Text {
                    anchors.centerIn: parent
                    text: dock.timeline.appMonogram
                    textFormat: Text.PlainText
                    color: Theme.timeline.monogramText
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
            Column {
                spacing: 2
                width: Math.max(0, source.width - 42)
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "sourceTitle"
                    width: parent.width
                    text: dock.timeline.sourceTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.palette.toviText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.sourceTitle.size
                    font.weight: Theme.type.sourceTitle.weight
                }
                Text {
                    width: parent.width
                    text: dock.timeline.sourceSubtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.palette.toviSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.sourceSubtitle.size
                }
            }
        }
        Text {
            id: clock
            objectName: "clock"
            x: header.clusterLeft
            anchors.verticalCenter: parent.verticalCenter
            text: dock.timeline.clockText
            textFormat: Text.PlainText
            color: Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.clock.size
            font.weight: Theme.type.clock.weight
            font.letterSpacing: Theme.type.clock.tracking
        }
        Text {
            id: dateText
            objectName: "dateControl"
            x: clock.x + clock.implicitWidth + 10
            anchors.baseline: clock.baseline
            text: dock.timeline.dateText
            textFormat: Text.PlainText
            color: Theme.palette.toviSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.date.size
            MouseArea {
                id: dateArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: dock.timeline.isChoosingDate = true
            }
            ToolTip.visible: dateArea.containsMouse && !dock.timeline.isChoosingDate
            ToolTip.text: qsTr("Jump to a date")
            ToolTip.delay: 600
            DatePopover {
                timeline: dock.timeline
                x: (dateText.width - width) / 2
                y: -height - 12
            }
        }
        Rectangle {
            width: 136; height: 38
            radius: 19
            anchors.right: parent.right
            color: Theme.timeline.actionsFill
            Row {
                anchors.centerIn: parent
                spacing: 2
                ActionButton {
                    objectName: "copyImage"
                    symbol: "square.on.square"; help: qsTr("Copy image"); enabled: dock.timeline.canCopy
                    onActivated: dock.timeline.copyImage()
                }
                ActionButton {
                    symbol: "text.viewfinder"; help: qsTr("Select text"); enabled: dock.timeline.canOpenMoment
                    onActivated: dock.timeline.openMoment()
                }
                ActionButton {
                    symbol: "arrow.up.forward.app"; help: qsTr("Open in app"); enabled: dock.timeline.canOpenMoment
                    onActivated: dock.timeline.openSource()
                }
            }
        }
    }

    // Scrubber row, 104 high, 14 under the header: the strip and the zoom column.
    Item {
        anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 14; leftMargin: 24; rightMargin: 24 }
        height: 104
        TimelineStrip {
            objectName: "timelineStrip"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: Math.max(0, parent.width - 176 - 16)
            screen: dock.timeline
            fontFamily: Theme.fontFamily
            clip: true
            visible: dock.timeline.scaleIndex !== 3
        }
        // At the month zoom the grid of days by hours takes the strip's place.
        Loader {
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: Math.max(0, parent.width - 176 - 16)
            active: dock.timeline.scaleIndex === 3
            Component.onCompleted: setSource("TimelineMonth.qml", { screen: dock.timeline })
        }
        ZoomColumn {
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            surfaceWidth: dock.surfaceWidth
            timeline: dock.timeline
        }
    }
}
