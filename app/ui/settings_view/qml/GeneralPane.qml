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
            checked: pane.settings.document.launchAtLogin
            onToggled: (on) => pane.settings.document.launchAtLogin = on
        }
        SwitchRow {
            objectName: "recordTheScreen"
            text: "Record the screen"
            checked: pane.settings.document.isRecording
            onToggled: (on) => pane.settings.document.isRecording = on
        }
        ChoiceRow {
            text: "Capture every"
            choices: pane.settings.captureIntervalChoices
            value: pane.settings.document.captureIntervalSeconds
            onChosen: (v) => pane.settings.document.captureIntervalSeconds = v
        }
        ChoiceRow {
            text: "Compression"
            segmented: true
            choices: pane.settings.compressionChoices
            value: pane.settings.document.compression
            onChosen: (v) => pane.settings.document.compression = v
        }
    }
}
