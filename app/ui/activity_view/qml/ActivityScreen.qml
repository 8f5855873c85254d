import QtQuick
import Tovi.Look
import Tovi.Activity

// The activity window: toolbar, summary, hour chart and the two ranked lists, entering once in
// stages when first shown.
Rectangle {
    id: root
    objectName: "activityScreen"
    required property ActivityScreenModel activity
    color: Theme.palette.toviGround
    property real arrival

    function stage(n) {
        return Math.max(0, Math.min(1, (root.arrival - Math.min(Math.max(n, 0), 5) * 0.08) / 0.6))
    }

    NumberAnimation on arrival { from: 0; to: 1; duration: 700; easing.type: Easing.OutCubic; running: true }

    Column {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 24

        ActivityToolbar {
            width: parent.width
            screen: root.activity
            opacity: root.stage(0)
            transform: Translate { y: -12 * (1 - root.stage(0)) }
        }
        ActivitySummary {
            width: parent.width
            screen: root.activity
            opacity: root.stage(1)
            transform: Translate { y: 12 * (1 - root.stage(1)) }
        }
        Item {
            width: parent.width
            height: 214
            opacity: root.stage(2)
            transform: Translate { y: 12 * (1 - root.stage(2)) }
            ActivityHourChart {
                objectName: "hourChart"
                anchors.fill: parent
                screen: root.activity
            }
            ToviText {
                objectName: "chartEmpty"
                anchors.centerIn: parent
                visible: root.activity.chartIsEmpty
                style: root.activity.type.body
                color: Theme.palette.toviSecondary
                text: qsTr("No activity in this range")
            }
        }
        Row {
            width: parent.width
            spacing: 32
            opacity: root.stage(3)
            transform: Translate { y: 12 * (1 - root.stage(3)) }
            ActivityList {
                objectName: "appsList"
                width: (parent.width - 32) / 2
                screen: root.activity
                title: "Apps"
                rows: root.activity.appRows
                barColor: Theme.palette.toviButter
            }
            ActivityList {
                objectName: "sitesList"
                width: (parent.width - 32) / 2
                screen: root.activity
                title: "Websites"
                rows: root.activity.siteRows
                barColor: Theme.palette.toviOrange
                sites: true
            }
        }
    }
}
