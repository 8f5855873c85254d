import QtQuick
import QtQuick.Layouts
import Tovi.Look

// A grouped section: an optional header, its rows on a surface with hairlines between them, and
// an optional footer.
ColumnLayout {
    id: section
    property string header
    property string footer
    default property alias rows: group.data
    Layout.fillWidth: true
    spacing: Theme.spacing.small

    SettingsText {
        visible: section.header.length > 0
        text: section.header
        role: "bodyMedium"
        color: Theme.palette.toviSecondary
        Layout.leftMargin: Theme.spacing.medium
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: group.implicitHeight + 2 * Theme.spacing.small
        radius: Theme.radius.group
        color: Theme.palette.toviSurface
        border.color: Theme.palette.toviHairline
        border.width: 1
        ColumnLayout {
            id: group
            x: Theme.spacing.large
            y: Theme.spacing.small
            width: parent.width - 2 * Theme.spacing.large
            spacing: 0
        }
    }
    SettingsText {
        visible: section.footer.length > 0
        text: section.footer
        role: "caption"
        color: Theme.palette.toviSecondary
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Layout.leftMargin: Theme.spacing.medium
    }
}
