pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovi.Look
import Tovi.Settings

FormSection {
    id: section
    required property SettingsModel settings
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
                text: section.settings.agentsPane.commandLineStatus
            }
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        BusyIndicator {
            visible: section.settings.agentsPane.isChangingCommandLine
            running: visible
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        SmallButton {
            visible: !section.settings.agentsPane.isChangingCommandLine
            text: section.settings.agentsPane.commandLineButton
            onClicked: section.settings.agentsPane.changeCommandLine()
        }
    }
    Repeater {
        model: section.settings.agentsPane.exampleCommands
        delegate: RowLayout {
            id: example
            required property var modelData
            readonly property bool copied: section.settings.agentsPane.copiedCommand === example.modelData.command
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            spacing: 12
            ColumnLayout {
                spacing: 4
                TextEdit {
                    text: example.modelData.command
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    color: Theme.palette.toviText
                    selectionColor: Theme.palette.toviSelection
                    font.family: Theme.fontFamily
                    font.pixelSize: SettingsStyle.type.bodyMedium.size
                    font.weight: SettingsStyle.type.bodyMedium.weight
                }
                SettingsText { role: "caption"; color: Theme.palette.toviSecondary; text: example.modelData.meaning }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            SmallButton {
                bordered: false
                text: parent.copied ? "\u2714" : "\u2750"
                property bool hovered: false
                ToolTip.visible: hovered
                ToolTip.text: parent.copied ? "Copied" : "Copy command"
                Accessible.name: parent.copied ? "Copied" : "Copy " + example.modelData.command
                onClicked: section.settings.agentsPane.copyCommand(example.modelData.command)
                HoverHandler { onHoveredChanged: parent.hovered = hovered }
            }
        }
    }
}
