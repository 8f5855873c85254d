pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovi.Look
import Tovi.Settings

PaneForm {
    id: pane
    required property SettingsModel settings
    title: "Storage"
    FormSection {
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacing.medium
            Layout.bottomMargin: Theme.spacing.medium
            spacing: Theme.spacing.large
            SettingsText { objectName: "usageText"; role: "panelTitle"; text: pane.settings.storagePane.usageText }
            SettingsText { role: "caption"; color: Theme.palette.toviSecondary; text: pane.settings.storagePane.averageText }
            StorageBar {
                objectName: "storageBar"
                Layout.fillWidth: true
                Layout.topMargin: 4
                segments: pane.settings.storagePane.storageSegments
            }
            Row {
                spacing: 16
                Repeater {
                    model: pane.settings.storagePane.storageSegments
                    delegate: Row {
                        id: segment
                        required property var modelData
                        spacing: 8
                        Rectangle {
                            width: SettingsStyle.metrics.storageSwatchSize
                            height: width
                            radius: 3
                            anchors.verticalCenter: parent.verticalCenter
                            color: Theme.palette[segment.modelData.colour]
                        }
                        SettingsText { role: "caption"; text: segment.modelData.label }
                        SettingsText { role: "caption"; color: Theme.palette.toviSecondary; text: segment.modelData.bytes }
                    }
                }
            }
        }
    }
    FormSection {
        header: "History"
        enabled: pane.settings.ready
        ChoiceRow {
            text: "Keep full quality for"
            choices: pane.settings.fullQualityDayChoices
            value: pane.settings.document.fullQualityDays
            onChosen: (v) => pane.settings.document.fullQualityDays = v
        }
        ChoiceRow {
            text: "Then keep a lighter copy for"
            choices: pane.settings.lighterCopyMonthChoices
            value: pane.settings.document.lighterCopyMonths
            onChosen: (v) => pane.settings.document.lighterCopyMonths = v
        }
        ChoiceRow {
            text: "After that"
            choices: pane.settings.afterLighterCopyChoices
            value: pane.settings.document.afterLighterCopy
            onChosen: (v) => pane.settings.document.afterLighterCopy = v
        }
    }
    FormSection {
        header: "Storage"
        enabled: pane.settings.ready
        ChoiceRow {
            text: "Never use more than"
            choices: pane.settings.storageLimitChoices
            value: pane.settings.document.storageLimitGigabytes
            onChosen: (v) => pane.settings.document.storageLimitGigabytes = v
        }
    }
    FormSection {
        header: "Data folder"
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            spacing: 12
            TextEdit {
                Layout.fillWidth: true
                Layout.maximumHeight: 2 * font.pixelSize * 1.3
                text: pane.settings.storagePane.dataFolderPath
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText
                clip: true
                color: Theme.palette.toviSecondary
                selectionColor: Theme.palette.toviSelection
                font.family: Theme.fontFamily
                font.pixelSize: SettingsStyle.type.caption.size
            }
            SmallButton { text: "Show in Files"; onClicked: pane.settings.storagePane.showInFiles() }
        }
    }
}
