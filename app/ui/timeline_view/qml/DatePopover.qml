import QtQuick
import QtQuick.Controls.Basic
import Tovi.Look
import Tovi.Timeline

// The date control's popover: "Today", "Yesterday" and the graphical picker of a day and a time.
// It is open while the timeline chooses a date; every choice jumps there, which also closes it,
// and a click outside or Escape closes it without a choice.
Popup {
    id: popover
    objectName: "datePopover"
    required property TimelineScreenModel timeline
    width: 300
    padding: 16
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: popover.timeline.isChoosingDate = false
    Connections {
        target: popover.timeline
        function onIsChoosingDateChanged() { popover.timeline.isChoosingDate ? popover.open() : popover.close() }
    }

    background: GlassPanel {
        radius: Theme.radius.card
        tint: Theme.timeline.surfaceTintFallback
        shadowRadius: 24
        shadowY: 8
    }

    component QuickChoice: Rectangle {
        id: choice
        property string title
        signal activated()
        width: label.implicitWidth + 24; height: label.implicitHeight + 16
        radius: height / 2
        color: Theme.palette.toviSurface
        Text {
            id: label
            anchors.centerIn: parent
            text: choice.title
            textFormat: Text.PlainText
            color: Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.captionMedium.size
            font.weight: Theme.type.captionMedium.weight
        }
        MouseArea { anchors.fill: parent; onClicked: choice.activated() }
    }

    contentItem: Column {
        spacing: 16
        Row {
            spacing: 8
            QuickChoice { objectName: "dateToday"; title: qsTr("Today"); onActivated: popover.timeline.jumpToToday() }
            QuickChoice { objectName: "dateYesterday"; title: qsTr("Yesterday"); onActivated: popover.timeline.jumpToYesterday() }
        }
        DateTimePicker {
            objectName: "datePicker"
            width: parent.width
            date: popover.timeline.selectedDate
            onPicked: (date) => popover.timeline.jump(date)
        }
    }
}
