import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovi.Look

FormSection {
    header: "Terminal"
    footer: "Search what you saw and read your activity from any terminal. Agents that run commands, like Claude Code, can use it too."
    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 52
        spacing: 12
        ColumnLayout {
            spacing: 4
            SettingsText { text: "tovi command" }
            SettingsText {
                objectName: "commandLineStatus"
                role: "caption"
                color: Theme.palette.toviSecondary
                text: settingsModel.agentsPane.commandLineStatus
            }
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        BusyIndicator {
            visible: settingsModel.agentsPane.isChangingCommandLine
            running: visible
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        SmallButton {
            visible: !settingsModel.agentsPane.isChangingCommandLine
            text: settingsModel.agentsPane.commandLineButton
            onClicked: settingsModel.agentsPane.changeCommandLine()
        }
    }
    Repeater {
        model: settingsModel.agentsPane.exampleCommands
        delegate: RowLayout {
            required property var modelData
            readonly property bool copied: settingsModel.agentsPane.copiedCommand === modelData.command
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            spacing: 12
            ColumnLayout {
                spacing: 4
                TextEdit {
                    text: modelData.command
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    color: Theme.palette.toviText
                    selectionColor: Theme.palette.toviSelection
                    font.family: Theme.fontFamily
                    font.pixelSize: settingsHost.style.bodyMedium.size
                    font.weight: settingsHost.style.bodyMedium.weight
                }
                SettingsText { role: "caption"; color: Theme.palette.toviSecondary; text: modelData.meaning }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            SmallButton {
                bordered: false
                text: parent.copied ? "\u2714" : "\u2750"
                property bool hovered: false
                ToolTip.visible: hovered
                ToolTip.text: parent.copied ? "Copied" : "Copy command"
                Accessible.name: parent.copied ? "Copied" : "Copy " + modelData.command
                onClicked: settingsModel.agentsPane.copyCommand(modelData.command)
                HoverHandler { onHoveredChanged: parent.hovered = hovered }
            }
        }
    }
}
