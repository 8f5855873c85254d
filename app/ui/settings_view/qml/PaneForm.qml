import QtQuick
import QtQuick.Layouts
import Tovi.Look

// A pane: its title, then its sections in a scrolling column.
Flickable {
    id: form
    property string title
    default property alias sections: column.data
    contentWidth: width
    contentHeight: column.implicitHeight + 2 * Theme.spacing.xxLarge
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: column
        x: Theme.spacing.xxLarge
        y: Theme.spacing.xxLarge
        width: form.width - 2 * Theme.spacing.xxLarge
        spacing: Theme.spacing.xLarge
        SettingsText {
            role: "panelTitle"
            text: form.title
            Layout.fillWidth: true
        }
    }
}
