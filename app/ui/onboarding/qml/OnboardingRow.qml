import QtQuick
import Tovi.Look

// One row of the first-run steps: a symbol tile, a title and subtitle, and a 110-wide trailing
// area showing a check with a word ("done"), a button ("action"), a note ("note") or nothing.
Rectangle {
    id: row
    property string symbol
    // An application icon drawn in the tile's place; the symbol tile stands in without one.
    property url icon
    property bool symbolDimmed: false
    property string title
    property string subtitle
    property string trailing: "empty"
    property string trailingText
    property bool dimmed: false
    signal triggered()

    width: parent ? parent.width : 504
    height: 64
    radius: Theme.radius.card
    color: Theme.palette.toviSurface

    Rectangle {
        id: tile
        x: Theme.spacing.large
        anchors.verticalCenter: parent.verticalCenter
        width: 38
        height: 38
        radius: 10
        color: appIcon.status === Image.Ready ? "transparent" : Theme.palette.toviCardSelected
        Image {
            id: appIcon
            objectName: "rowIcon"
            anchors.fill: parent
            visible: status === Image.Ready
            source: row.icon
            sourceSize.width: 38
            sourceSize.height: 38
            smooth: true
        }
        Text {
            visible: !appIcon.visible
            anchors.centerIn: parent
            text: row.symbol
            color: row.symbolDimmed ? Theme.palette.toviSecondary : Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.icon.size
            font.weight: Theme.type.icon.weight
        }
    }
    Column {
        anchors.left: tile.right
        anchors.leftMargin: Theme.spacing.large
        anchors.right: trailingBox.left
        anchors.rightMargin: Theme.spacing.small
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            elide: Text.ElideRight
            text: row.title
            textFormat: Text.PlainText
            color: row.dimmed ? Theme.palette.toviSecondary : Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.headline.size
            font.weight: Theme.type.headline.weight
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            text: row.subtitle
            textFormat: Text.PlainText
            color: Theme.palette.toviSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.body.size
        }
    }
    Item {
        id: trailingBox
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacing.large
        anchors.verticalCenter: parent.verticalCenter
        width: 110
        height: 32
        Row {
            visible: row.trailing === "done"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacing.small
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 16; height: 16; radius: 8
                color: Theme.palette.toviButter
                Text {
                    anchors.centerIn: parent
                    text: "\u2713"
                    color: Theme.palette.toviInk
                    font.pixelSize: Theme.type.caption.size
                    font.weight: Font.Bold
                }
            }
            Text {
                text: row.trailingText
                textFormat: Text.PlainText
                color: Theme.palette.toviText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.bodyMedium.size
                font.weight: Theme.type.bodyMedium.weight
            }
        }
        Rectangle {
            objectName: "rowAction"
            visible: row.trailing === "action"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: actionText.implicitWidth + 2 * Theme.spacing.large
            height: 28
            radius: height / 2
            color: actionArea.pressed ? Theme.palette.toviCardHover : Theme.palette.toviCardSelected
            border.width: Theme.controls.hairlinePoints
            border.color: Theme.palette.toviHairline
            Text {
                id: actionText
                anchors.centerIn: parent
                text: row.trailingText
                textFormat: Text.PlainText
                color: Theme.palette.toviText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.bodyMedium.size
                font.weight: Theme.type.bodyMedium.weight
            }
            MouseArea { id: actionArea; anchors.fill: parent; onClicked: row.triggered() }
        }
        Text {
            visible: row.trailing === "note"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.trailingText
            textFormat: Text.PlainText
            color: Theme.palette.toviSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.bodyMedium.size
            font.weight: Theme.type.bodyMedium.weight
        }
    }
}
