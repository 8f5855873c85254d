import QtQuick
import QtQuick.Layouts
import Tovi.Look

// The sections: General to Shortcuts, then About apart. One row is always selected.
Rectangle {
    color: Theme.palette.toviSurface
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacing.medium
        anchors.topMargin: Theme.spacing.xxLarge
        spacing: 2
        Repeater {
            model: settingsModel.sections
            delegate: Rectangle {
                required property var modelData
                readonly property bool selected: settingsModel.section === modelData.id
                objectName: "section_" + modelData.id
                Layout.fillWidth: true
                Layout.topMargin: modelData.main ? 0 : Theme.spacing.xLarge
                implicitHeight: 30
                radius: Theme.radius.row
                color: selected ? Theme.palette.toviSelection : "transparent"
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacing.medium
                    spacing: Theme.spacing.medium
                    SettingsText {
                        text: modelData.glyph
                        color: selected ? Theme.palette.toviButter : Theme.palette.toviSecondary
                        Layout.preferredWidth: settingsHost.style.sidebarIconSize
                        horizontalAlignment: Text.AlignHCenter
                    }
                    SettingsText { text: modelData.title; Layout.fillWidth: true }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: settingsModel.section = modelData.id
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
