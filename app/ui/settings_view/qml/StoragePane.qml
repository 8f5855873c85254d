import QtQuick
import QtQuick.Layouts
import Tovi.Look

PaneForm {
    title: "Storage"
    FormSection {
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacing.medium
            Layout.bottomMargin: Theme.spacing.medium
            spacing: Theme.spacing.large
            SettingsText { objectName: "usageText"; role: "panelTitle"; text: settingsModel.storagePane.usageText }
            SettingsText { role: "caption"; color: Theme.palette.toviSecondary; text: settingsModel.storagePane.averageText }
            StorageBar {
                objectName: "storageBar"
                Layout.fillWidth: true
                Layout.topMargin: 4
                segments: settingsModel.storagePane.storageSegments
            }
            Row {
                spacing: 16
                Repeater {
                    model: settingsModel.storagePane.storageSegments
                    delegate: Row {
                        required property var modelData
                        spacing: 8
                        Rectangle {
                            width: settingsHost.style.storageSwatchSize
                            height: width
                            radius: 3
                            anchors.verticalCenter: parent.verticalCenter
                            color: Theme.palette[modelData.colour]
                        }
                        SettingsText { role: "caption"; text: modelData.label }
                        SettingsText { role: "caption"; color: Theme.palette.toviSecondary; text: modelData.bytes }
                    }
                }
            }
        }
    }
    FormSection {
        header: "History"
        enabled: settingsModel.ready
        ChoiceRow {
            text: "Keep full quality for"
            choices: settingsModel.fullQualityDayChoices
            value: settingsModel.document.fullQualityDays
            onChosen: (v) => settingsModel.document.fullQualityDays = v
        }
        ChoiceRow {
            text: "Then keep a lighter copy for"
            choices: settingsModel.lighterCopyMonthChoices
            value: settingsModel.document.lighterCopyMonths
            onChosen: (v) => settingsModel.document.lighterCopyMonths = v
        }
        ChoiceRow {
            text: "After that"
            choices: settingsModel.afterLighterCopyChoices
            value: settingsModel.document.afterLighterCopy
            onChosen: (v) => settingsModel.document.afterLighterCopy = v
        }
    }
    FormSection {
        header: "Storage"
        enabled: settingsModel.ready
        ChoiceRow {
            text: "Never use more than"
            choices: settingsModel.storageLimitChoices
            value: settingsModel.document.storageLimitGigabytes
            onChosen: (v) => settingsModel.document.storageLimitGigabytes = v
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
                text: settingsModel.storagePane.dataFolderPath
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText
                clip: true
                color: Theme.palette.toviSecondary
                selectionColor: Theme.palette.toviSelection
                font.family: Theme.fontFamily
                font.pixelSize: settingsHost.style.caption.size
            }
            SmallButton { text: "Show in Files"; onClicked: settingsModel.storagePane.showInFiles() }
        }
    }
}
