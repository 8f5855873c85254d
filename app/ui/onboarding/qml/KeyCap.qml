import QtQuick
import Tovi.Look

// One large key cap: a face over a 3-point lip; butter over orange once pressed.
Item {
    id: cap
    property string glyph
    property string name
    property bool pressed: false
    height: 72

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: cap.pressed ? Theme.palette.toviOrange : Theme.palette.toviInk
    }
    Rectangle {
        width: parent.width
        height: parent.height - 3
        radius: 14
        color: cap.pressed ? Theme.palette.toviButter : Theme.palette.toviCardSelected
    }
    Item {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 11
        anchors.bottomMargin: 11
        readonly property color ink: cap.pressed ? Theme.palette.toviInk : Theme.palette.toviText
        // The glyph alone, centred.
        Text {
            visible: cap.name === "" && cap.glyph !== ""
            anchors.centerIn: parent
            text: cap.glyph
            textFormat: Text.PlainText
            color: parent.ink
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.keyGlyph.size
        }
        Text {
            visible: cap.name !== "" && cap.glyph !== ""
            anchors.right: parent.right
            anchors.top: parent.top
            text: cap.glyph
            textFormat: Text.PlainText
            color: parent.ink
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.keyGlyph.size
        }
        Text {
            visible: cap.name !== ""
            anchors.bottom: parent.bottom
            anchors.left: cap.glyph !== "" ? parent.left : undefined
            anchors.horizontalCenter: cap.glyph === "" ? parent.horizontalCenter : undefined
            text: cap.name
            textFormat: Text.PlainText
            color: parent.ink
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.caption.size
        }
    }
}
