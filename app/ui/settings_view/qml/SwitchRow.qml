import QtQuick
import QtQuick.Layouts
import Tovi.Look

// A labelled switch tinted butter when on.
Item {
    id: row
    property alias text: label.text
    property bool checked
    signal toggled(bool on)
    Layout.fillWidth: true
    implicitHeight: 40
    opacity: enabled ? 1 : 0.45

    SettingsText { id: label; anchors.verticalCenter: parent.verticalCenter }
    Rectangle {
        id: track
        objectName: "switchTrack"
        width: 36
        height: 20
        radius: height / 2
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        color: row.checked ? Theme.palette.toviButter : Theme.palette.toviHairline
        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 2
            x: row.checked ? track.width - width - 2 : 2
            color: row.checked ? Theme.palette.toviInk : Theme.palette.toviText
            Behavior on x { NumberAnimation { duration: 120 } }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.toggled(!row.checked)
        }
    }
}
