import QtQuick
import Tovi.Look
import Tovi.Settings

// A text in one of the window's text styles; recorded and stored texts stay plain.
Text {
    property string role: "body"
    readonly property var textStyle: SettingsStyle.type[role]
    color: Theme.palette.toviText
    textFormat: Text.PlainText
    font.family: Theme.fontFamily
    font.pixelSize: textStyle.size
    font.weight: textStyle.weight
    font.letterSpacing: textStyle.tracking
    elide: Text.ElideRight
}
