pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovi.Look
import Tovi.Settings

// The sections: General to Shortcuts, then About apart. One row is always selected.
Rectangle {
    id: sidebar
    required property SettingsModel settings
    color: Theme.palette.toviSurface
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacing.medium
        anchors.topMargin: Theme.spacing.xxLarge
        spacing: 2
        Repeater {
            model: sidebar.settings.sections
            delegate: Rectangle {
                id: row
                required property var modelData
                readonly property bool selected: sidebar.settings.section === row.modelData.id
                objectName: "section_" + row.modelData.id
                Layout.fillWidth: true
                Layout.topMargin: row.modelData.main ? 0 : Theme.spacing.xLarge
                implicitHeight: 30
                radius: Theme.radius.row
                color: row.selected ? Theme.palette.toviSelection : "transparent"
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacing.medium
                    spacing: Theme.spacing.medium
                    SettingsText {
                        text: row.modelData.glyph
                        color: row.selected ? Theme.palette.toviButter : Theme.palette.toviSecondary
                        Layout.preferredWidth: SettingsStyle.metrics.sidebarIconSize
                        horizontalAlignment: Text.AlignHCenter
                    }
                    SettingsText { text: row.modelData.title; Layout.fillWidth: true }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: sidebar.settings.section = row.modelData.id
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
