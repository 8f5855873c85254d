pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look
import Tovi.Activity

// A titled, ranked list of applications or web sites: icon, name, a duration bar scaled to the
// longest row, and the duration.
Column {
    id: list
    required property ActivityScreenModel screen
    property string title
    property var rows: []
    property color barColor
    property bool sites: false
    readonly property real rowHeightPoints: 30
    readonly property real iconSizePoints: 18
    readonly property real barHeightPoints: 3
    readonly property real minimumBarWidthPoints: 2
    readonly property real durationColumnWidthPoints: 64
    spacing: 12

    ToviText {
        style: list.screen.type.headline
        text: list.title
    }
    Column {
        width: parent.width
        spacing: 8
        ToviText {
            visible: list.rows.length === 0
            height: list.rowHeightPoints
            verticalAlignment: Text.AlignVCenter
            style: list.screen.type.caption
            color: Theme.palette.toviSecondary
            text: qsTr("Nothing recorded")
        }
        Repeater {
            model: list.rows
            delegate: Item {
                id: row
                required property var modelData
                width: parent.width
                height: list.rowHeightPoints
                Item {
                    id: icon
                    width: list.iconSizePoints
                    height: list.iconSizePoints
                    anchors.verticalCenter: parent.verticalCenter
                    AppIcon {
                        visible: !list.sites
                        side: list.iconSizePoints
                        appId: list.sites ? "" : row.modelData.id
                        name: row.modelData.name
                    }
                    Rectangle {
                        visible: list.sites
                        anchors.fill: parent
                        radius: Theme.radius.row
                        color: Theme.palette.toviSurface
                        Rectangle {
                            anchors.centerIn: parent
                            width: 10; height: 10; radius: 5
                            color: "transparent"
                            border.color: Theme.palette.toviSecondary
                            border.width: 1
                            Rectangle { anchors.centerIn: parent; width: 4; height: 10; radius: 2; color: "transparent"; border.color: Theme.palette.toviSecondary; border.width: 1 }
                            Rectangle { anchors.centerIn: parent; width: 10; height: 1; color: Theme.palette.toviSecondary }
                        }
                    }
                }
                Column {
                    anchors.left: icon.right
                    anchors.leftMargin: 12
                    anchors.right: duration.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    ToviText {
                        width: parent.width
                        style: list.screen.type.bodyMedium
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: row.modelData.name
                    }
                    Item {
                        width: parent.width
                        height: list.barHeightPoints
                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: Theme.palette.toviSurface
                        }
                        Rectangle {
                            height: parent.height
                            radius: height / 2
                            width: Math.max(list.minimumBarWidthPoints, parent.width * row.modelData.fraction)
                            color: list.barColor
                        }
                    }
                }
                ToviText {
                    id: duration
                    width: list.durationColumnWidthPoints
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    style: list.screen.type.caption
                    color: Theme.palette.toviSecondary
                    text: row.modelData.duration
                }
            }
        }
    }
}
