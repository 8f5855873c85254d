pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovi.Look

// A graphical picker of a day and a time: the month as a grid of days, Monday first, with the
// months before and after a click away, and the hour and the minute on two tumblers. `date` is
// what it shows; `picked(date)` reports each choice of a day, an hour or a minute.
Item {
    id: picker
    property alias date: chooser.date
    signal picked(date date)

    implicitWidth: 7 * cellSize
    implicitHeight: column.implicitHeight
    readonly property real cellSize: 36

    DateTimePickerModel {
        id: chooser
        onPicked: (date) => picker.picked(date)
        onDateChanged: picker.showTime()
    }
    // A tumbler that is hidden does not follow its index: set it again whenever it shows.
    onVisibleChanged: if (visible) showTime()
    Component.onCompleted: showTime()
    function showTime() {
        hours.currentIndex = chooser.hour
        minutes.currentIndex = chooser.minute
        // At once, without gliding through the values in between (once shown, and once the
        // tumblers have made their views: before that they take the index as it is).
        if (!visible || !hours.ready || !minutes.ready) return
        hours.positionViewAtIndex(chooser.hour, Tumbler.Center)
        minutes.positionViewAtIndex(chooser.minute, Tumbler.Center)
    }

    component Caption: Text {
        textFormat: Text.PlainText
        color: Theme.palette.toviText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.type.caption.size
        font.weight: Theme.type.caption.weight
    }

    component Pager: Rectangle {
        id: pager
        property string glyph
        signal activated()
        width: 28; height: 28; radius: 14
        color: pagerArea.containsMouse ? Theme.palette.toviSurface : "transparent"
        Caption { anchors.centerIn: parent; text: pager.glyph; font.pixelSize: Theme.type.bodyMedium.size }
        MouseArea { id: pagerArea; anchors.fill: parent; hoverEnabled: true; onClicked: pager.activated() }
    }

    component TimeTumbler: Tumbler {
        id: tumbler
        signal chosen(int value)
        property bool ready: false
        Component.onCompleted: ready = true
        width: 52; height: 96
        visibleItemCount: 3
        wrap: true
        delegate: Caption {
            required property int index
            text: index < 10 ? "0" + index : String(index)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Theme.type.bodyMedium.size
            font.weight: Theme.type.bodyMedium.weight
            opacity: 1.0 - Math.abs(Tumbler.displacement) / (tumbler.visibleItemCount / 2) * 0.7
            color: index === tumbler.currentIndex ? Theme.palette.toviText : Theme.palette.toviSecondary
            MouseArea { anchors.fill: parent; onClicked: tumbler.chosen(parent.index) }
        }
        // A flick or a wheel turn counts once it has come to rest.
        onMovingChanged: if (!moving) chosen(currentIndex)
        Keys.onUpPressed: chosen((currentIndex + count - 1) % count)
        Keys.onDownPressed: chosen((currentIndex + 1) % count)
        background: Item {
            Rectangle {
                anchors.centerIn: parent
                width: parent.width; height: parent.height / tumbler.visibleItemCount
                radius: Theme.radius.row
                color: Theme.palette.toviSurface
            }
        }
    }

    Column {
        id: column
        width: parent.width
        spacing: 8

        Item {
            width: parent.width; height: 28
            Caption {
                objectName: "monthTitle"
                anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
                text: chooser.monthTitle
                font.pixelSize: Theme.type.bodyMedium.size
                font.weight: Theme.type.bodyMedium.weight
            }
            Row {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                Pager { objectName: "previousMonth"; glyph: "\u2039"; onActivated: chooser.showMonth(-1) }
                Pager { objectName: "nextMonth"; glyph: "\u203a"; onActivated: chooser.showMonth(1) }
            }
        }

        Grid {
            columns: 7
            Repeater {
                model: chooser.weekdays
                Caption {
                    required property string modelData
                    width: picker.cellSize; height: 20
                    text: modelData
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.palette.toviSecondary
                    font.pixelSize: Theme.type.tiny.size
                }
            }
            Repeater {
                model: chooser.days
                Item {
                    id: day
                    required property int index
                    required property var modelData
                    objectName: "day_" + index
                    width: picker.cellSize; height: picker.cellSize - 4
                    Rectangle {
                        anchors.centerIn: parent
                        width: parent.height - 2; height: width; radius: width / 2
                        color: day.modelData.selected ? Theme.palette.toviButter
                             : dayArea.containsMouse ? Theme.palette.toviSurface : "transparent"
                    }
                    Caption {
                        anchors.centerIn: parent
                        text: day.modelData.day
                        color: day.modelData.selected ? Theme.palette.toviInk
                             : day.modelData.inMonth ? Theme.palette.toviText : Theme.palette.toviSecondary
                        opacity: day.modelData.inMonth || day.modelData.selected ? 1 : 0.55
                    }
                    MouseArea { id: dayArea; anchors.fill: parent; hoverEnabled: true; onClicked: chooser.pickDay(day.index) }
                }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            TimeTumbler {
                id: hours
                objectName: "hours"
                model: 24
                onChosen: (value) => chooser.pickHour(value)
            }
            Caption {
                anchors.verticalCenter: parent.verticalCenter
                text: ":"
                font.pixelSize: Theme.type.bodyMedium.size
            }
            TimeTumbler {
                id: minutes
                objectName: "minutes"
                model: 60
                onChosen: (value) => chooser.pickMinute(value)
            }
        }
    }
}
