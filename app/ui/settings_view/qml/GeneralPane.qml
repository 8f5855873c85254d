import QtQuick
import QtQuick.Layouts
import Tovi.Look

PaneForm {
    title: "General"
    FormSection {
        enabled: settingsModel.ready
        SwitchRow {
            objectName: "launchAtLogin"
            text: "Launch at login"
            checked: settingsModel.launchAtLogin
            onToggled: (on) => settingsModel.launchAtLogin = on
        }
        SwitchRow {
            objectName: "recordTheScreen"
            text: "Record the screen"
            checked: settingsModel.isRecording
            onToggled: (on) => settingsModel.isRecording = on
        }
        ChoiceRow {
            text: "Capture every"
            choices: settingsModel.captureIntervalChoices
            value: settingsModel.captureIntervalSeconds
            onChosen: (v) => settingsModel.captureIntervalSeconds = v
        }
        ChoiceRow {
            text: "Compression"
            segmented: true
            choices: settingsModel.compressionChoices
            value: settingsModel.compression
            onChosen: (v) => settingsModel.compression = v
        }
    }
}
