pragma ComponentBehavior: Bound
import QtQuick
import Tovi.About
import Tovi.Look

// The About pane of the settings window: the application's icon, name and version, the update
// status with its one fitting action, the automatic-update toggles, a description and the
// copyright line.
//
// `about` is an AboutModel made over the process's SoftwareUpdateModel (null: no status shows).
// `iconSource` (optional) is the application icon's address; without it a plain tile stands in.
// The pane keeps no state of its own.
Item {
    id: pane
    required property AboutModel about
    property url iconSource
    implicitWidth: 640
    implicitHeight: column.implicitHeight + 2 * Theme.spacing.xxLarge

    component Group: Rectangle {
        default property alias rows: inner.data
        width: column.width
        height: inner.implicitHeight + 2 * Theme.spacing.medium
        radius: Theme.radius.group
        color: Theme.palette.toviSurface
        Column {
            id: inner
            x: Theme.spacing.large
            y: Theme.spacing.medium
            width: parent.width - 2 * Theme.spacing.large
            spacing: Theme.spacing.small
        }
    }
    component Secondary: Text {
        width: column.width
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        color: Theme.palette.toviSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.caption.size
    }

    Column {
        id: column
        x: Theme.spacing.xxLarge
        y: Theme.spacing.xxLarge
        width: pane.width - 2 * Theme.spacing.xxLarge
        spacing: Theme.spacing.xLarge

        Row {
            spacing: Theme.spacing.large
            topPadding: Theme.spacing.small
            bottomPadding: Theme.spacing.small
            Item {
                width: 64
                height: 64
                Image {
                    id: icon
                    anchors.fill: parent
                    source: pane.iconSource
                    sourceSize.width: 128
                    sourceSize.height: 128
                    visible: status === Image.Ready
                }
                Rectangle {
                    anchors.fill: parent
                    visible: !icon.visible
                    radius: width * Theme.controls.iconCornerFraction
                    color: Theme.palette.toviCardSelected
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spacing.xSmall
                Text {
                    text: "Tovi"
                    color: Theme.palette.toviText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.title.size
                    font.weight: Theme.type.title.weight
                }
                Text {
                    objectName: "versionText"
                    text: "Version " + (pane.about ? pane.about.version : "")
                    textFormat: Text.PlainText
                    color: Theme.palette.toviSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.caption.size
                }
            }
        }

        Column {
            width: column.width
            spacing: Theme.spacing.small
            Text {
                text: "Updates"
                color: Theme.palette.toviSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.caption.size
                font.weight: Font.DemiBold
            }
            Group {
                UpdateStatusRow { width: parent.width; about: pane.about }
                PaneToggle {
                    objectName: "checksToggle"
                    title: "Check for updates automatically"
                    enabled: pane.about !== null && pane.about.updatesEnabled
                    checked: pane.about !== null && pane.about.checksAutomatically
                    onToggled: (on) => pane.about.checksAutomatically = on
                }
                PaneToggle {
                    objectName: "installsToggle"
                    title: "Download and install updates automatically"
                    enabled: pane.about !== null && pane.about.updatesEnabled && pane.about.checksAutomatically
                    checked: pane.about !== null && pane.about.installsAutomatically
                    onToggled: (on) => pane.about.installsAutomatically = on
                }
            }
            Secondary {
                visible: pane.about !== null && pane.about.updatesEnabled
                text: "Updates come from Tovi's releases on GitHub. Each one is checked against Tovi's signature before it installs."
            }
        }

        Group {
            Text {
                width: parent.width
                text: "A local memory of your screen."
                color: Theme.palette.toviSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.body.size
            }
        }
        Secondary { text: "© 2026 The Tovi developers" }
    }
}
