import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Tovi.Icons
import Tovi.Look

PaneForm {
    id: pane
    title: "Privacy"
    FormSection {
        header: "Never record these apps"
        footer: settingsHost.passwordFieldsProtected
                ? "Password fields are never recorded."
                : "Password fields are recognised only while the accessibility bus is on. Turn on assistive technologies in the system settings, then start Tovi again."
        enabled: settingsModel.ready
        Repeater {
            model: settingsModel.privacyPane.excludedApps
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                spacing: 12
                Image {
                    Layout.preferredWidth: settingsHost.style.appIconSize
                    Layout.preferredHeight: settingsHost.style.appIconSize
                    sourceSize: Qt.size(settingsHost.style.appIconSize, settingsHost.style.appIconSize)
                    source: AppIcons.url(modelData.id, modelData.name) + "&radius=" + Theme.controls.iconCornerFraction
                }
                SettingsText { text: modelData.name; Layout.fillWidth: true }
                SmallButton {
                    text: "\u2296"
                    bordered: false
                    ToolTip.visible: hovered
                    ToolTip.text: modelData.help
                    property bool hovered: false
                    onClicked: settingsModel.privacyPane.removeExcludedApp(modelData.id)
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
                addMenu.apps = settingsModel.privacyPane.addableAppList()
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
            onClicked: settingsModel.showEraseConfirmation = true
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
                required property var modelData
                text: modelData.name
                contentItem: SettingsText { text: modelData.name }
                background: Rectangle { color: parent.highlighted ? Theme.palette.toviSelection : "transparent" }
                onTriggered: settingsModel.privacyPane.addExcludedApp(modelData.id, modelData.name)
            }
            onObjectAdded: (index, object) => addMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => addMenu.removeItem(object)
        }
        MenuSeparator {
            contentItem: Rectangle { implicitHeight: 1; color: Theme.palette.toviHairline }
        }
        MenuItem {
            text: "Choose..."
            contentItem: SettingsText { text: "Choose..." }
            background: Rectangle { color: parent.highlighted ? Theme.palette.toviSelection : "transparent" }
            onTriggered: chooser.open()
        }
    }
    FileDialog {
        id: chooser
        title: "Choose"
        acceptLabel: "Choose"
        currentFolder: "file:///usr/share/applications"
        nameFilters: ["Applications (*.desktop)"]
        onAccepted: settingsModel.privacyPane.addApplicationAt(selectedFile)
    }
}
