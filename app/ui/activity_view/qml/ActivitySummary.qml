pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look
import Tovi.Activity

// The date line, the total time on screen, the comparison with the period before and the legend
// of the categories with time.
Column {
    id: summary
    required property ActivityScreenModel screen
    readonly property real swatchSizePoints: 10
    spacing: 8

    ToviText {
        objectName: "dateLine"
        style: summary.screen.type.caption
        color: Theme.palette.toviSecondary
        text: summary.screen.dateLine
    }
    Row {
        spacing: 12
        ToviText {
            id: total
            objectName: "total"
            style: summary.screen.type.display
            text: summary.screen.totalText
        }
        ToviText {
            anchors.baseline: total.baseline
            style: summary.screen.type.caption
            color: Theme.palette.toviSecondary
            text: qsTr("on screen")
        }
    }
    ToviText {
        objectName: "comparison"
        style: summary.screen.type.body
        color: Theme.palette.toviSecondary
        text: summary.screen.comparisonText
    }
    Row {
        objectName: "legend"
        spacing: 20
        topPadding: 4
        Repeater {
            model: summary.screen.legend
            delegate: Row {
                required property var modelData
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: summary.swatchSizePoints
                    height: summary.swatchSizePoints
                    radius: Theme.radius.badge
                    color: parent.modelData.color
                }
                ToviText {
                    style: summary.screen.type.caption
                    text: parent.modelData.name
                }
                ToviText {
                    style: summary.screen.type.caption
                    color: Theme.palette.toviSecondary
                    text: parent.modelData.duration
                }
            }
        }
    }
}
