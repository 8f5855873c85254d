import QtQuick
import QtQuick.Layouts
import Tovi.Look
import Tovi.Settings

// The confirmation before the last hour is erased, over a scrim covering the whole window.
Item {
    id: layer
    required property SettingsModel settings
    Rectangle {
        anchors.fill: parent
        color: Theme.palette.toviScrim
        MouseArea { anchors.fill: parent }
    }
    Rectangle {
        anchors.centerIn: parent
        width: SettingsStyle.metrics.confirmationWidth
        height: stack.implicitHeight + 48
        radius: 26
        color: Theme.timeline.surfaceTintFallback
        border.color: Theme.palette.toviHairline
        ColumnLayout {
            id: stack
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: SettingsStyle.metrics.confirmationIconSize
                height: width
                radius: width * Theme.controls.iconCornerFraction
                color: Theme.palette.toviGround
                border.color: Theme.palette.toviHairline
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width * Theme.controls.markSizeFraction
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.color: Theme.palette.toviButter
                    border.width: 3
                }
            }
            SettingsText {
                Layout.alignment: Qt.AlignHCenter
                role: "headline"
                text: "Erase the last hour?"
            }
            SettingsText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Theme.palette.toviSecondary
                text: "This removes the screens and text Tovi kept in the last hour."
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                SmallButton {
                    objectName: "eraseCancel"
                    text: "Cancel"
                    onClicked: layer.settings.showEraseConfirmation = false
                }
                SmallButton {
                    objectName: "eraseConfirm"
                    text: "Erase"
                    destructive: true
                    onClicked: layer.settings.confirmErase()
                }
            }
        }
    }
}
