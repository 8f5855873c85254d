import QtQuick
import Tovi.Look
import Tovi.Search

// The product mark and the one field the search is typed into. The mark keeps its square when it
// is not drawn, so the field starts at the same place on every surface; `markBounds` is where it
// sits, for a host that lands a mark of its own on it.
Item {
    id: row
    required property SearchScreenModel screen
    readonly property real markSizePoints: 22
    readonly property rect markBounds: Qt.rect(mark.x, mark.y, mark.width, mark.height)
    height: Math.max(markSizePoints, field.implicitHeight)

    function takeFocus() { field.forceActiveFocus() }

    ProductMark {
        id: mark
        objectName: "searchMark"
        width: row.markSizePoints
        height: row.markSizePoints
        anchors.verticalCenter: parent.verticalCenter
        opacity: row.screen.showsMark ? 1 : 0
    }

    TextInput {
        id: field
        objectName: "searchField"
        anchors { left: mark.right; leftMargin: Theme.spacing.medium; right: parent.right
                  verticalCenter: parent.verticalCenter }
        text: row.screen.query
        onTextEdited: row.screen.query = text
        color: Theme.palette.toviText
        selectionColor: Theme.palette.toviSelection
        selectByMouse: true
        clip: true
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.query.size
        font.weight: Theme.type.query.weight

        Text {
            anchors.fill: parent
            visible: field.text.length === 0
            text: qsTr("Search everything you saw")
            textFormat: Text.PlainText
            color: Theme.palette.toviSecondary
            font: field.font
            verticalAlignment: Text.AlignVCenter
        }
    }
}
