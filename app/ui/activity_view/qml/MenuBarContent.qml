pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look
import Tovi.Activity

// The tray panel: status, today's figures and heat, the most used applications and the two
// groups of action rows; the arrows move the highlight and Return performs it.
Rectangle {
    id: root
    objectName: "menuBarContent"
    width: 320
    height: content.height
    color: Theme.palette.toviGround
    border.color: Theme.palette.toviHairline
    border.width: Theme.controls.hairlinePoints
    radius: Theme.radius.row
    focus: true
    required property MenuBarPanelModel panel

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Down) {
            root.panel.moveHighlight(1)
            event.accepted = true
        } else if (event.key === Qt.Key_Up) {
            root.panel.moveHighlight(-1)
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = root.panel.pressReturn()
        }
    }
    Shortcut { sequence: "Ctrl+,"; onActivated: root.panel.perform("settings") }
    Shortcut { sequence: "Ctrl+Q"; onActivated: root.panel.perform("quit") }

    Column {
        id: content
        width: parent.width

        Column {
            x: 16
            width: parent.width - 32
            topPadding: 16
            bottomPadding: 8

            Item {
                visible: root.panel.statusText.length > 0 || root.panel.needsPermission
                         || root.panel.problemText.length > 0
                width: parent.width
                height: visible ? (problemLine.visible ? problemLine.height : statusLine.height) + 12
                                : 0
                ToviText {
                    id: statusLine
                    objectName: "statusLine"
                    visible: !root.panel.needsPermission && root.panel.problemText.length === 0
                    style: root.panel.type.caption
                    color: Theme.palette.toviSecondary
                    text: root.panel.statusText
                }
                Column {
                    id: problemLine
                    objectName: "problem"
                    visible: root.panel.problemText.length > 0
                    width: parent.width
                    spacing: 4
                    ToviText {
                        width: parent.width
                        wrapMode: Text.WordWrap
                        style: root.panel.type.captionMedium
                        color: Theme.palette.toviCoral
                        text: root.panel.problemText
                    }
                    ToviText {
                        objectName: "problemAction"
                        visible: root.panel.problemAction.length > 0
                        style: root.panel.type.captionMedium
                        color: Theme.palette.toviButter
                        text: root.panel.problemAction
                        MouseArea { anchors.fill: parent; onClicked: root.panel.fixProblem() }
                    }
                }
                ToviText {
                    objectName: "needsPermission"
                    visible: root.panel.needsPermission
                    style: root.panel.type.captionMedium
                    color: Theme.palette.toviButter
                    text: qsTr("Needs permission")
                    MouseArea { anchors.fill: parent; onClicked: root.panel.fixPermission() }
                }
            }
            Row {
                width: parent.width
                spacing: 16
                Repeater {
                    model: [
                        { value: root.panel.onScreenText, label: qsTr("On screen today") },
                        { value: root.panel.keptText, label: qsTr("Kept today") }
                    ]
                    delegate: Column {
                        required property var modelData
                        width: (parent.width - 16) / 2
                        spacing: 4
                        ToviText { style: root.panel.type.stat; text: parent.modelData.value; maximumLineCount: 1 }
                        ToviText { style: root.panel.type.caption; color: Theme.palette.toviSecondary; text: parent.modelData.label }
                    }
                }
            }
            Item { width: 1; height: 16 }
            TodayHeatStrip {
                objectName: "heatStrip"
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Today's screen activity")
                width: parent.width
                height: 28 + 4 + 12
                panel: root.panel
            }
        }

        Column {
            width: parent.width
            visible: root.panel.topApps.length > 0
            MenuBarSeparator {}
            ToviText {
                x: 16
                height: 24
                verticalAlignment: Text.AlignVCenter
                style: root.panel.type.eyebrow
                color: Theme.palette.toviSecondary
                text: qsTr("Most used today")
            }
            Repeater {
                model: root.panel.topApps
                delegate: Item {
                    required property var modelData
                    x: 16
                    width: root.width - 32
                    height: 26
                    AppIcon {
                        id: appIcon
                        anchors.verticalCenter: parent.verticalCenter
                        side: 16
                        appId: parent.modelData.key
                        name: parent.modelData.name
                    }
                    ToviText {
                        anchors.left: appIcon.right
                        anchors.leftMargin: 8
                        anchors.right: appDuration.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        style: root.panel.type.body
                        text: parent.modelData.name
                    }
                    ToviText {
                        id: appDuration
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        style: root.panel.type.caption
                        color: Theme.palette.toviSecondary
                        text: parent.modelData.duration
                    }
                }
            }
        }

        MenuBarSeparator {}
        Repeater {
            model: root.panel.firstRows
            delegate: MenuBarRow { required property var modelData; panel: root.panel; entry: modelData }
        }
        MenuBarSeparator {}
        Repeater {
            model: root.panel.secondRows
            delegate: MenuBarRow { required property var modelData; panel: root.panel; entry: modelData }
        }
        Item { width: 1; height: 6 }
    }
}
