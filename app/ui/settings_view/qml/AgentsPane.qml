import QtQuick
import QtQuick.Layouts
import Tovi.Look

PaneForm {
    title: "Agents"
    FormSection {
        Repeater {
            model: settingsModel.agentsPane.clientRows
            delegate: ColumnLayout {
                required property var modelData
                objectName: "agent_" + modelData.kind
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                spacing: 4
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    SettingsText { text: modelData.name }
                    SettingsText { role: "caption"; color: Theme.palette.toviSecondary; text: modelData.status }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                    SmallButton {
                        visible: modelData.button.length > 0
                        enabled: !modelData.pending
                        text: modelData.button
                        onClicked: settingsModel.agentsPane.toggleConnection(modelData.kind)
                    }
                }
                SettingsText {
                    visible: modelData.error.length > 0
                    objectName: "agentError"
                    role: "caption"
                    color: Theme.palette.toviCoral
                    text: modelData.error
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
        }
    }
    FormSection {
        enabled: settingsModel.ready
        ChoiceRow {
            text: "How far back"
            choices: settingsModel.agentHistoryChoices
            value: settingsModel.document.agentHistoryDays
            onChosen: (v) => settingsModel.document.agentHistoryDays = v
        }
    }
    CommandLineSection {}
    FormSection {
        header: "Other agents"
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            spacing: 12
            SettingsText { text: "Copy MCP config"; Layout.fillWidth: true }
            SmallButton {
                text: settingsModel.agentsPane.configCopied ? "Copied" : "Copy"
                onClicked: settingsModel.agentsPane.copyManualConfiguration()
            }
        }
    }
}
