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
            checked: settingsModel.document.launchAtLogin
            onToggled: (on) => settingsModel.document.launchAtLogin = on
        }
        SwitchRow {
            objectName: "recordTheScreen"
            text: "Record the screen"
            checked: settingsModel.document.isRecording
            onToggled: (on) => settingsModel.document.isRecording = on
        }
        ChoiceRow {
            text: "Capture every"
            choices: settingsModel.captureIntervalChoices
            value: settingsModel.document.captureIntervalSeconds
            onChosen: (v) => settingsModel.document.captureIntervalSeconds = v
        }
        ChoiceRow {
            text: "Compression"
            segmented: true
            choices: settingsModel.compressionChoices
            value: settingsModel.document.compression
            onChosen: (v) => settingsModel.document.compression = v
        }
    }
}
