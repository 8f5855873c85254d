import QtQuick
import QtQuick.Layouts
import Tovi.Look

// Stands in for a pane whose module is not built in.
PaneForm {
    id: pane
    property string text
    FormSection {
        SettingsText {
            text: pane.text
            color: Theme.palette.toviSecondary
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            verticalAlignment: Text.AlignVCenter
        }
    }
}
