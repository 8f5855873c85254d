import QtQuick
import Tovi.Look
import Tovi.Activity

// One action row: title, its shortcut text or the update dot at the end; highlighted by the
// pointer or the keys, darker while pressed. The 6 pt insets at the sides are not part of it.
Item {
    id: rowItem
    required property MenuBarPanelModel panel
    property var entry
    objectName: "row-" + entry.key
    width: parent ? parent.width : 320
    height: 26
    readonly property bool highlighted: panel.highlightedKey === entry.key

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        radius: Theme.radius.row
        color: mouse.pressed ? Theme.palette.toviRowPressed
             : rowItem.highlighted ? Theme.palette.toviRowHighlight : "transparent"

        ToviText {
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            style: rowItem.panel.type.body
            text: rowItem.entry.title
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            ToviText {
                visible: rowItem.entry.shortcut.length > 0
                style: rowItem.panel.type.body
                color: Theme.palette.toviSecondary
                text: rowItem.entry.shortcut
            }
            Rectangle {
                objectName: "updateDot"
                visible: rowItem.entry.isUpdate
                anchors.verticalCenter: parent.verticalCenter
                width: 7
                height: 7
                radius: 3.5
                color: Theme.palette.toviButter
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            onEntered: rowItem.panel.hover(rowItem.entry.key, true)
            onExited: rowItem.panel.hover(rowItem.entry.key, false)
            onClicked: rowItem.panel.perform(rowItem.entry.key)
        }
    }
}
