import QtQuick
import Tovi.Look

// A text in one of the interface's text styles ({size, weight, tracking}); recorded text is
// always shown as plain text.
Text {
    property var style
    font.family: Theme.fontFamily
    font.pixelSize: style ? style.size : 13
    font.weight: style ? style.weight : Font.Normal
    font.letterSpacing: style ? style.tracking : 0
    textFormat: Text.PlainText
    color: Theme.palette.toviText
}
