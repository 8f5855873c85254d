pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovi.Icons
import Tovi.Look
import Tovi.Search

// A capsule with a title and a chevron that opens a list of entries. An entry: {title, bundleID
// (an application's: its icon is shown), divider (a line above it)}. Tab reaches the capsule;
// Space, Return or Down opens it. While it is open or focused it holds the keys, not the screen.
Item {
    id: menu
    required property SearchScreenModel screen
    property string title
    property var entries: []
    property int highlighted: -1
    signal chosen(int index)
    width: label.implicitWidth + 2 * Theme.spacing.medium
    height: 28
    activeFocusOnTab: true
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: title
    readonly property bool holdsKeys: activeFocus || popup.visible
    onHoldsKeysChanged: menu.screen.setMenuActive(objectName, holdsKeys)
    Component.onDestruction: menu.screen.setMenuActive(objectName, false)
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                || event.key === Qt.Key_Enter || event.key === Qt.Key_Down) {
            menu.openMenu()
            event.accepted = true
        }
    }
    // The item that had the keys before the menu opened gets them back when it closes.
    property Item focusBeforeOpen: null
    function openMenu() {
        menu.highlighted = -1
        menu.focusBeforeOpen = menu.Window.activeFocusItem
        popup.open()
    }
    function choose(index) {
        popup.close()
        menu.chosen(index)
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: area.containsMouse || popup.visible ? Theme.palette.toviCardHover : Theme.palette.toviSurface
        border.width: menu.activeFocus ? 2 * Theme.controls.hairlinePoints : Theme.controls.hairlinePoints
        border.color: menu.activeFocus ? Theme.palette.toviSecondary : Theme.palette.toviHairline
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
        onClicked: menu.openMenu()
    }

    Popup {
        id: popup
        objectName: "menuPopup"
        y: menu.height + Theme.spacing.xSmall
        padding: Theme.spacing.xSmall
        focus: true
        closePolicy: Popup.CloseOnPressOutside
        onClosed: {
            if (menu.focusBeforeOpen) menu.focusBeforeOpen.forceActiveFocus()
            menu.focusBeforeOpen = null
        }
        background: Rectangle {
            radius: Theme.radius.row + Theme.spacing.xSmall
            color: Theme.palette.toviGround
            border.width: Theme.controls.hairlinePoints
            border.color: Theme.palette.toviHairline
        }
        // The entries are the popup's one child (not its deferred contentItem), which it fits.
        Column {
            focus: true
            Keys.onPressed: (event) => {
                const d = menu.screen.menuKey(event.key, event.modifiers, menu.highlighted,
                                              menu.entries.length)
                if (d.action === "highlight") menu.highlighted = d.index
                else if (d.action === "choose") menu.choose(d.index)
                else if (d.action === "close") popup.close()
                event.accepted = true
            }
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
                             : rowArea.containsMouse || menu.highlighted === choice.index
                               ? Theme.palette.toviRowHighlight : "transparent"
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
                            onClicked: menu.choose(choice.index)
                            onContainsMouseChanged: if (containsMouse) menu.highlighted = choice.index
                        }
                    }
                }
            }
        }
    }
}
