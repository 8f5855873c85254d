pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovi.Icons
import Tovi.Look

// A capsule with a title and a chevron that opens a list of entries. An entry: {title, bundleID
// (an application's: its icon is shown), divider (a line above it)}.
Item {
    id: menu
    property string title
    property var entries: []
    signal chosen(int index)
    width: label.implicitWidth + 2 * Theme.spacing.medium
    height: 28

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: area.containsMouse || popup.visible ? Theme.palette.toviCardHover : Theme.palette.toviSurface
        border.width: Theme.controls.hairlinePoints
        border.color: Theme.palette.toviHairline
    }
    Row {
        id: label
        anchors.centerIn: parent
        spacing: Theme.spacing.small
        Text {
            text: menu.title
            textFormat: Text.PlainText
            color: Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.captionMedium.size
            font.weight: Theme.type.captionMedium.weight
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
        Canvas {
            width: 8; height: 5
            anchors.verticalCenter: parent.verticalCenter
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = Theme.palette.toviSecondary
                ctx.lineWidth = 1.4
                ctx.beginPath()
                ctx.moveTo(0.5, 0.5); ctx.lineTo(4, 4.3); ctx.lineTo(7.5, 0.5)
                ctx.stroke()
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: popup.open()
    }

    Popup {
        id: popup
        objectName: "menuPopup"
        y: menu.height + Theme.spacing.xSmall
        padding: Theme.spacing.xSmall
        background: Rectangle {
            radius: Theme.radius.row + Theme.spacing.xSmall
            color: Theme.palette.toviGround
            border.width: Theme.controls.hairlinePoints
            border.color: Theme.palette.toviHairline
        }
        // The entries are the popup's one child (not its deferred contentItem), which it fits.
        Column {
            Repeater {
                model: menu.entries
                Column {
                    id: choice
                    required property var modelData
                    required property int index
                    Rectangle {
                        visible: choice.modelData.divider
                        width: 200; height: Theme.controls.hairlinePoints + 2 * Theme.spacing.xSmall
                        color: "transparent"
                        Rectangle { anchors.centerIn: parent; width: parent.width; height: Theme.controls.hairlinePoints
                                    color: Theme.palette.toviHairline }
                    }
                    Rectangle {
                        width: Math.max(200, entry.implicitWidth + 2 * Theme.spacing.small)
                        height: 26
                        radius: Theme.radius.row
                        color: rowArea.pressed ? Theme.palette.toviRowPressed
                             : rowArea.containsMouse ? Theme.palette.toviRowHighlight : "transparent"
                        Row {
                            id: entry
                            anchors { left: parent.left; leftMargin: Theme.spacing.small; verticalCenter: parent.verticalCenter }
                            spacing: Theme.spacing.small
                            // The application's installed icon, or its monogram.
                            Image {
                                visible: choice.modelData.bundleID !== undefined
                                width: 16; height: 16
                                sourceSize.width: 16
                                sourceSize.height: 16
                                source: visible ? AppIcons.url(choice.modelData.bundleID, choice.modelData.title) : ""
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: choice.modelData.title
                                textFormat: Text.PlainText
                                color: Theme.palette.toviText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.type.body.size
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: { popup.close(); menu.chosen(choice.index) }
                        }
                    }
                }
            }
        }
    }
}
