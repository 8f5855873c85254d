pragma ComponentBehavior: Bound
import QtQuick
import Tovi.About
import Tovi.Look

// The update status in words, the one action that fits the phase, the download's progress and
// the release notes. `about` is the AboutModel.
Column {
    id: row
    required property AboutModel about
    spacing: Theme.spacing.medium
    topPadding: Theme.spacing.xSmall
    bottomPadding: Theme.spacing.xSmall

    Item {
        width: row.width
        height: Math.max(texts.implicitHeight, actionBox.height)
        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: actionBox.left
            anchors.rightMargin: Theme.spacing.small
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacing.xSmall
            Text {
                objectName: "statusTitle"
                width: parent.width
                wrapMode: Text.WordWrap
                text: row.about ? row.about.statusTitle : ""
                textFormat: Text.PlainText
                color: Theme.palette.toviText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.bodyMedium.size
                font.weight: Theme.type.bodyMedium.weight
            }
            Text {
                objectName: "statusDetail"
                visible: row.about !== null && row.about.hasDetail
                width: parent.width
                wrapMode: Text.WordWrap
                text: row.about ? row.about.statusDetail : ""
                textFormat: Text.PlainText
                color: Theme.palette.toviSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.caption.size
            }
        }
        Item {
            id: actionBox
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: Math.max(button.visible ? button.height : 0, spinner.visible ? spinner.height : 0)
            PaneButton {
                id: button
                objectName: "statusAction"
                visible: row.about !== null && row.about.actionTitle !== ""
                title: row.about ? row.about.actionTitle : ""
                prominent: row.about !== null && (row.about.action === "install" || row.about.action === "relaunch")
                onClicked: row.about.performAction()
            }
            // An indeterminate spinner: a quarter arc turning.
            Item {
                id: spinner
                objectName: "statusSpinner"
                visible: row.about !== null && row.about.action === "spinner"
                width: 16
                height: 16
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.palette.toviHairline
                }
                Rectangle {
                    width: 4; height: 4; radius: 2
                    x: parent.width / 2 - 2
                    color: Theme.palette.toviButter
                }
                RotationAnimation on rotation {
                    running: spinner.visible
                    loops: Animation.Infinite
                    from: 0; to: 360; duration: 900
                }
            }
        }
    }
    Rectangle {
        objectName: "statusProgress"
        visible: row.about !== null && row.about.progress >= 0
        width: row.width
        height: 4
        radius: 2
        color: Theme.palette.toviCardSelected
        Rectangle {
            width: parent.width * (row.about ? Math.max(0, row.about.progress) : 0)
            height: parent.height
            radius: 2
            color: Theme.palette.toviButter
        }
    }
    Column {
        visible: row.about !== null && row.about.notes.length > 0
        width: row.width
        spacing: Theme.spacing.xSmall
        Repeater {
            model: row.about ? row.about.notes : []
            Text {
                required property string modelData
                width: row.width
                wrapMode: Text.WordWrap
                text: modelData
                textFormat: Text.PlainText
                color: Theme.palette.toviSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.body.size
            }
        }
    }
}
