import QtQuick
import Tovi.Timeline

// The month zoom's grid of days by hours, in the strip's place.
TimelineMonthGrid {
    id: grid
    objectName: "monthGrid"
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Activity this month by day and hour")
    Accessible.description: grid.cursorText
}
