import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Tovi.Look

// The settings window: the sidebar, the selected pane, the error banner and the erase
// confirmation.
Window {
    id: window
    objectName: "settingsWindow"
    title: "Tovi Settings"
    width: settingsHost.style.minimumWidth
    height: settingsHost.style.minimumHeight
    minimumWidth: settingsHost.style.minimumWidth
    minimumHeight: settingsHost.style.minimumHeight
    color: Theme.palette.toviGround

    Shortcut {
        sequences: [StandardKey.Close]
        onActivated: window.close()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        SettingsSidebar {
            objectName: "sidebar"
            Layout.fillHeight: true
            Layout.preferredWidth: settingsHost.style.sidebarWidth
        }
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Theme.palette.toviHairline
        }
        Loader {
            id: pane
            objectName: "pane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (settingsModel.section) {
                case "storage": return storagePane
                case "privacy": return privacyPane
                case "agents": return agentsPane
                case "shortcuts": return shortcutsPane
                case "about": return aboutPane
                default: return generalPane
                }
            }
        }
    }

    Component { id: generalPane; GeneralPane {} }
    Component { id: storagePane; StoragePane {} }
    Component { id: privacyPane; PrivacyPane {} }
    Component { id: agentsPane; AgentsPane {} }
    Component {
        id: shortcutsPane
        ModulePane {
            source: settingsHost.shortcutsSource
            placeholderTitle: "Shortcuts"
        }
    }
    Component {
        id: aboutPane
        ModulePane {
            source: settingsHost.aboutSource
            placeholderTitle: "About Tovi"
        }
    }

    // The error banner, until the model clears the error.
    Rectangle {
        objectName: "errorBanner"
        visible: settingsModel.error.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.spacing.xLarge
        width: Math.min(bannerText.implicitWidth + 32, parent.width - 64)
        height: bannerText.implicitHeight + 32
        radius: 18
        color: Theme.timeline.surfaceTintFallback
        border.color: Theme.palette.toviHairline
        SettingsText {
            id: bannerText
            x: 16
            y: 16
            width: parent.width - 32
            role: "caption"
            color: Theme.palette.toviCoral
            wrapMode: Text.WordWrap
            text: settingsModel.error
        }
    }

    EraseConfirmation {
        objectName: "eraseConfirmation"
        anchors.fill: parent
        visible: settingsModel.showEraseConfirmation
    }
}
