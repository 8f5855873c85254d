import QtQuick
import Tovi.Look

// A paragraph of the frame's text, selectable; marked text is built by the screen from escaped
// text.
TextEdit {
    required property var block
    objectName: "paragraph"
    width: parent ? parent.width : 0
    text: block.html
    textFormat: TextEdit.RichText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: Theme.palette.toviReadingText
    selectionColor: Theme.palette.toviSelection
    selectedTextColor: Theme.palette.toviText
    font.family: Theme.fontFamily
    font.pixelSize: Theme.type.body.size
}
