import QtQuick
import QtQuick.Layouts
import Tovi.Look
import Tovi.Settings

PaneForm {
    id: pane
    required property SettingsModel settings
    title: "General"
    FormSection {
        enabled: pane.settings.ready
        SwitchRow {
            objectName: "launchAtLogin"
            text: "Launch at login"
            checked: pane.settings.launchAtLogin
            onToggled: (on) => pane.settings.launchAtLogin = on
        }
        SwitchRow {
            objectName: "recordTheScreen"
            text: "Record the screen"
            checked: pane.settings.isRecording
            onToggled: (on) => pane.settings.isRecording = on
        }
        ChoiceRow {
            text: "Capture every"
            choices: pane.settings.captureIntervalChoices
            value: pane.settings.captureIntervalSeconds
            onChosen: (v) => pane.settings.captureIntervalSeconds = v
        }
        ChoiceRow {
            text: "Compression"
            segmented: true
            choices: pane.settings.compressionChoices
            value: pane.settings.compression
            onChosen: (v) => pane.settings.compression = v
        }
    }
}
