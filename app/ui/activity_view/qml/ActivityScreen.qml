import QtQuick
import QtQuick.Controls.Basic
import Tovi.Look
import Tovi.Activity

// The activity window: toolbar, summary, hour chart and the two ranked lists, entering once in
// stages when first shown. Content taller than the window scrolls.
Rectangle {
    id: root
    objectName: "activityScreen"
    required property ActivityScreenModel activity
    color: Theme.palette.toviGround
    ArrivalStage { id: entrance; Component.onCompleted: play() }
    function stage(n) { return Arrival.share(entrance.progress, n) }

    Flickable {
        id: scroller
        objectName: "activityScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 2 * content.y
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Column {
            id: content
            x: 32
            y: 32
            width: scroller.width - 2 * x
            spacing: 24

            ActivityToolbar {
                width: parent.width
                screen: root.activity
                opacity: root.stage(0)
                transform: Translate { y: -Arrival.slide(root.stage(0), Motion.reduced) }
            }
            ActivitySummary {
                width: parent.width
                screen: root.activity
                opacity: root.stage(1)
                transform: Translate { y: Arrival.slide(root.stage(1), Motion.reduced) }
            }
            Item {
                width: parent.width
                height: 214
                opacity: root.stage(2)
                transform: Translate { y: Arrival.slide(root.stage(2), Motion.reduced) }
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
                transform: Translate { y: Arrival.slide(root.stage(3), Motion.reduced) }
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
}
