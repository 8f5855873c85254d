pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovi.Look
import Tovi.Settings

PaneForm {
    id: pane
    required property SettingsModel settings
    title: "Agents"
    FormSection {
        Repeater {
            model: pane.settings.agentsPane.clientRows
            delegate: ColumnLayout {
                id: client
                required property var modelData
                objectName: "agent_" + client.modelData.kind
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                spacing: 4
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    SettingsText { text: client.modelData.name }
                    SettingsText { role: "caption"; color: Theme.palette.toviSecondary; text: client.modelData.status }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                    SmallButton {
                        visible: client.modelData.button.length > 0
                        enabled: !client.modelData.pending
                        text: client.modelData.button
                        onClicked: pane.settings.agentsPane.toggleConnection(client.modelData.kind)
                    }
                }
                SettingsText {
                    visible: client.modelData.error.length > 0
                    objectName: "agentError"
                    role: "caption"
                    color: Theme.palette.toviCoral
                    text: client.modelData.error
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
        }
    }
    FormSection {
        enabled: pane.settings.ready
        ChoiceRow {
            text: "How far back"
            choices: pane.settings.agentHistoryChoices
            value: pane.settings.document.agentHistoryDays
            onChosen: (v) => pane.settings.document.agentHistoryDays = v
        }
    }
    CommandLineSection { settings: pane.settings }
    FormSection {
        header: "Other agents"
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            spacing: 12
            SettingsText { text: "Copy MCP config"; Layout.fillWidth: true }
            SmallButton {
                text: pane.settings.agentsPane.configCopied ? "Copied" : "Copy"
                onClicked: pane.settings.agentsPane.copyManualConfiguration()
            }
        }
    }
}
