pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look
import Tovi.Shortcuts

// The Shortcuts pane of the settings window: the two global shortcuts with their recorders, the
// fixed keys of the timeline and search for reference, the problem or the recording hint, and
// "Restore Defaults".
//
// `shortcuts` is the process's ShortcutsModel (null: nothing to record). The pane keeps no state of
// its own.
Item {
    id: pane
    required property ShortcutsModel shortcuts
    implicitWidth: 640
    implicitHeight: column.implicitHeight + 2 * Theme.spacing.xxLarge

    component Section: Column {
        property string header
        width: column.width
        spacing: Theme.spacing.small
        Text {
            text: parent.header
            textFormat: Text.PlainText
            color: Theme.palette.toviSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.caption.size
            font.weight: Font.DemiBold
        }
    }
    component Group: Rectangle {
        default property alias rows: inner.data
        width: column.width
        height: inner.implicitHeight + 2 * Theme.spacing.small
        radius: Theme.radius.group
        color: Theme.palette.toviSurface
        Column {
            id: inner
            x: Theme.spacing.large
            y: Theme.spacing.small
            width: parent.width - 2 * Theme.spacing.large
        }
    }
    component Keys: Text {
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
        spacing: Theme.spacing.xxLarge

        Section {
            header: "Global"
            Group {
                ShortcutRow { title: "Open timeline"; ShortcutRecorderButton { model: pane.shortcuts; action: "timeline" } }
                ShortcutRow { title: "Search everything"; ShortcutRecorderButton { model: pane.shortcuts; action: "search" } }
                ShortcutRow { title: "Settings"; Keys { text: "Ctrl+," } }
            }
            Item {
                width: column.width
                height: Math.max(footerText.implicitHeight, restore.visible ? restore.height : 0)
                Text {
                    id: footerText
                    objectName: "shortcutsFooter"
                    anchors.left: parent.left
                    anchors.right: restore.visible ? restore.left : parent.right
                    anchors.rightMargin: Theme.spacing.medium
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.WordWrap
                    text: pane.shortcuts ? pane.shortcuts.footerText : ""
                    textFormat: Text.PlainText
                    color: pane.shortcuts && pane.shortcuts.footerIsProblem ? Theme.palette.toviCoral : Theme.palette.toviSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.caption.size
                }
                Rectangle {
                    id: restore
                    objectName: "restoreDefaults"
                    visible: pane.shortcuts !== null && !pane.shortcuts.isDefault
                    anchors.right: parent.right
                    width: restoreText.implicitWidth + 2 * Theme.spacing.medium
                    height: 24
                    radius: Theme.radius.row
                    color: restoreArea.pressed ? Theme.palette.toviRowPressed : Theme.palette.toviSurface
                    border.width: Theme.controls.hairlinePoints
                    border.color: Theme.palette.toviHairline
                    Text {
                        id: restoreText
                        anchors.centerIn: parent
                        text: "Restore Defaults"
                        color: Theme.palette.toviText
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.type.body.size
                    }
                    MouseArea { id: restoreArea; anchors.fill: parent; onClicked: pane.shortcuts.restoreDefaults() }
                }
            }
        }
        Section {
            header: "Timeline"
            Group {
                ShortcutRow { title: "Step one moment"; Keys { text: "\u2190 \u2192" } }
                ShortcutRow { title: "Step one minute"; Keys { text: "Shift+\u2190 Shift+\u2192" } }
                ShortcutRow { title: "Close panel"; Keys { text: "Escape" } }
            }
        }
        Section {
            header: "Search"
            Group {
                ShortcutRow { title: "Move selection"; Keys { text: "\u2191 \u2193" } }
                ShortcutRow { title: "Open moment"; Keys { text: "Return" } }
                ShortcutRow { title: "Clear or close"; Keys { text: "Escape" } }
            }
        }
    }
}
