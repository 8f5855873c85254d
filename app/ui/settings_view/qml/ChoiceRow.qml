pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovi.Look
import Tovi.Settings

// A labelled picker over {value, label} choices; a value that is none of them selects nothing.
// `segmented` shows the choices side by side.
Item {
    id: row
    property alias text: label.text
    property var choices: []
    property var value
    property bool segmented: false
    signal chosen(var value)
    Layout.fillWidth: true
    implicitHeight: 40
    opacity: enabled ? 1 : 0.45

    function indexOfValue(v) {
        for (let i = 0; i < choices.length; ++i)
            if (choices[i].value === v) return i
        return -1
    }

    SettingsText { id: label; anchors.verticalCenter: parent.verticalCenter }

    ComboBox {
        id: box
        visible: !row.segmented
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 170
        height: 28
        model: row.choices
        textRole: "label"
        currentIndex: row.indexOfValue(row.value)
        displayText: currentIndex < 0 ? "" : row.choices[currentIndex].label
        font.family: Theme.fontFamily
        font.pixelSize: SettingsStyle.type.body.size
        onActivated: (index) => row.chosen(row.choices[index].value)
        background: Rectangle {
            radius: Theme.radius.row
            color: box.pressed ? Theme.palette.toviRowPressed : Theme.palette.toviRowHighlight
            border.color: Theme.palette.toviHairline
        }
        contentItem: SettingsText {
            leftPadding: Theme.spacing.medium
            text: box.displayText
            verticalAlignment: Text.AlignVCenter
        }
        indicator: SettingsText {
            x: box.width - width - Theme.spacing.medium
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2304"
            color: Theme.palette.toviSecondary
        }
        delegate: ItemDelegate {
            id: choice
            required property var modelData
            required property int index
            width: box.width
            height: 28
            highlighted: box.highlightedIndex === choice.index
            contentItem: SettingsText { text: choice.modelData.label; verticalAlignment: Text.AlignVCenter }
            background: Rectangle {
                color: choice.highlighted ? Theme.palette.toviSelection : "transparent"
                radius: Theme.radius.row
            }
        }
        popup.background: Rectangle {
            color: Theme.timeline.surfaceTintFallback
            radius: Theme.radius.row
            border.color: Theme.palette.toviHairline
        }
    }

    Row {
        visible: row.segmented
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Repeater {
            model: row.choices
            delegate: Rectangle {
                id: segment
                required property var modelData
                readonly property bool selected: segment.modelData.value === row.value
                width: 84
                height: 26
                radius: Theme.radius.row
                color: segment.selected ? Theme.palette.toviSelection : Theme.palette.toviRowHighlight
                border.color: segment.selected ? Theme.palette.toviButter : Theme.palette.toviHairline
                SettingsText {
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    color: segment.selected ? Theme.palette.toviButter : Theme.palette.toviText
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.chosen(segment.modelData.value)
                }
            }
        }
    }
}
