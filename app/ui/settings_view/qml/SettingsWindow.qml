import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Tovi.Look
import Tovi.Settings

// The settings window: the sidebar, the selected pane, the error banner and the erase
// confirmation. `settings` is the window's SettingsModel, `host` the SettingsWindow that made it.
Window {
    id: root
    objectName: "settingsWindow"
    required property SettingsModel settings
    required property SettingsHost host
    title: "Tovi Settings"
    width: SettingsStyle.metrics.minimumWidth
    height: SettingsStyle.metrics.minimumHeight
    minimumWidth: SettingsStyle.metrics.minimumWidth
    minimumHeight: SettingsStyle.metrics.minimumHeight
    color: Theme.palette.toviGround

    Shortcut {
        sequences: root.host.closeKeys
        onActivated: root.close()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        SettingsSidebar {
            objectName: "sidebar"
            settings: root.settings
            Layout.fillHeight: true
            Layout.preferredWidth: SettingsStyle.metrics.sidebarWidth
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
            // The selected section's pane, made anew each time the section changes.
            readonly property string section: root.settings.section
            onSectionChanged: show()
            Component.onCompleted: show()
            function show() {
                switch (section) {
                case "storage": setSource("StoragePane.qml", { settings: root.settings }); break
                case "privacy": setSource("PrivacyPane.qml", { settings: root.settings, host: root.host }); break
                case "agents": setSource("AgentsPane.qml", { settings: root.settings }); break
                case "shortcuts": setSource(root.host.shortcutsPane, { shortcuts: root.host.shortcuts }); break
                case "about": setSource(root.host.aboutPane, { about: root.host.about }); break
                default: setSource("GeneralPane.qml", { settings: root.settings })
                }
            }
        }
    }

    // The error banner, until the model clears the error.
    Rectangle {
        objectName: "errorBanner"
        visible: root.settings.error.length > 0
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
            text: root.settings.error
        }
    }

    EraseConfirmation {
        objectName: "eraseConfirmation"
        settings: root.settings
        anchors.fill: parent
        visible: root.settings.showEraseConfirmation
    }
}
