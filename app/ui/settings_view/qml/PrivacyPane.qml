pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Tovi.Icons
import Tovi.Look
import Tovi.Settings

PaneForm {
    id: pane
    required property SettingsModel settings
    required property SettingsHost host
    title: "Privacy"
    FormSection {
        header: "Never record these apps"
        footer: pane.host.passwordFieldsProtected
                ? "Password fields are never recorded."
                : "Password fields are recognised only while the accessibility bus is on. Turn on assistive technologies in the system settings, then start Tovi again."
        enabled: pane.settings.ready
        Repeater {
            model: pane.settings.privacyPane.excludedApps
            delegate: RowLayout {
                id: app
                required property var modelData
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                spacing: 12
                Image {
                    Layout.preferredWidth: SettingsStyle.metrics.appIconSize
                    Layout.preferredHeight: SettingsStyle.metrics.appIconSize
                    sourceSize.width: SettingsStyle.metrics.appIconSize
                    sourceSize.height: SettingsStyle.metrics.appIconSize
                    source: AppIcons.url(app.modelData.id, app.modelData.name) + "&radius=" + Theme.controls.iconCornerFraction
                }
                SettingsText { text: app.modelData.name; Layout.fillWidth: true }
                SmallButton {
                    text: "\u2296"
                    bordered: false
                    ToolTip.visible: hovered
                    ToolTip.text: app.modelData.help
                    property bool hovered: false
                    onClicked: pane.settings.privacyPane.removeExcludedApp(app.modelData.id)
                    HoverHandler { onHoveredChanged: parent.hovered = hovered }
                }
            }
        }
        SmallButton {
            id: addButton
            objectName: "addApp"
            text: "+  Add app"
            bordered: false
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            onClicked: {
                addMenu.apps = pane.settings.privacyPane.addableAppList()
                addMenu.popup(addButton, 0, addButton.height)
            }
        }
    }
    FormSection {
        SmallButton {
            objectName: "eraseLastHour"
            text: "Erase the last hour"
            destructive: true
            bordered: false
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            onClicked: pane.settings.showEraseConfirmation = true
        }
    }

    Menu {
        id: addMenu
        property var apps: []
        background: Rectangle {
            implicitWidth: 220
            color: Theme.timeline.surfaceTintFallback
            radius: Theme.radius.row
            border.color: Theme.palette.toviHairline
        }
        Instantiator {
            model: addMenu.apps
            delegate: MenuItem {
                id: choice
                required property var modelData
                text: choice.modelData.name
                contentItem: SettingsText { text: choice.modelData.name }
                background: Rectangle { color: choice.highlighted ? Theme.palette.toviSelection : "transparent" }
                onTriggered: pane.settings.privacyPane.addExcludedApp(choice.modelData.id, choice.modelData.name)
            }
            onObjectAdded: (index, object) => addMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => addMenu.removeItem(object)
        }
        MenuSeparator {
            contentItem: Rectangle { implicitHeight: 1; color: Theme.palette.toviHairline }
        }
        MenuItem {
            id: chooseItem
            text: "Choose..."
            contentItem: SettingsText { text: "Choose..." }
            background: Rectangle { color: chooseItem.highlighted ? Theme.palette.toviSelection : "transparent" }
            onTriggered: chooser.open()
        }
    }
    FileDialog {
        id: chooser
        title: "Choose"
        acceptLabel: "Choose"
        currentFolder: "file:///usr/share/applications"
        nameFilters: ["Applications (*.desktop)"]
        onAccepted: pane.settings.privacyPane.addApplicationAt(selectedFile)
    }
}
