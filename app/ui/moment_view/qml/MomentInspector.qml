pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovi.Look
import Tovi.Moment

// The column beside the picture: what was on screen (title, application, address), three
// figures, the frame's text in reading order, and the actions. The text can take the whole
// column: the title, figures and divider fade out.
Item {
    id: inspector
    required property MomentScreenModel moment
    property real arrival: 1
    readonly property var m: inspector.moment.metrics
    function arrive(part) {
        return Math.max(0, Math.min(1, (arrival - Math.min(Math.max(part, 0), 5) * 0.08) / 0.6))
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.inspector
        color: Theme.palette.toviControlScrim
        border.width: Theme.controls.hairlinePoints
        border.color: Theme.palette.toviHairline
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacing.xLarge
        spacing: Theme.spacing.large

        ColumnLayout {
            id: details
            objectName: "inspectorDetails"
            Layout.fillWidth: true
            spacing: Theme.spacing.large
            visible: opacity > 0
            opacity: inspector.moment.textExpanded ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 200 } }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing.small
                opacity: inspector.arrive(3)
                Text {
                    objectName: "titleText"
                    Layout.fillWidth: true
                    text: inspector.moment.titleText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: inspector.m.titleLineCount
                    elide: Text.ElideRight
                    color: Theme.palette.toviText
                    font.family: Theme.fontFamily
                    font.pixelSize: inspector.moment.type.panelTitle.size
                    font.weight: inspector.moment.type.panelTitle.weight
                    font.letterSpacing: inspector.moment.type.panelTitle.tracking
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacing.small
                    AppIcon {
                        moment: inspector.moment
                        appId: inspector.moment.appId
                        name: inspector.moment.appName
                        size: inspector.m.appIconSizePoints
                    }
                    Text {
                        objectName: "appNameText"
                        text: inspector.moment.appName
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        Layout.maximumWidth: inspector.width / 2
                        color: Theme.palette.toviSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.type.caption.size
                    }
                    Text {
                        objectName: "hostText"
                        visible: inspector.moment.showsHost
                        Layout.fillWidth: true
                        text: inspector.moment.hostText
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: Theme.palette.toviSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.type.caption.size
                    }
                    Item { Layout.fillWidth: !inspector.moment.showsHost }
                }
            }

            // A positioner rather than a layout: the rows are made again whenever a figure
            // changes, and each row places its two texts itself.
            Column {
                objectName: "inspectorFigures"
                Layout.fillWidth: true
                spacing: Theme.spacing.small
                opacity: inspector.arrive(4)
                Repeater {
                    model: [
                        { label: qsTr("On screen"), value: inspector.moment.onScreenText },
                        { label: qsTr("Visits today"), value: inspector.moment.visitsTodayText },
                        { label: qsTr("Last opened"), value: inspector.moment.lastOpenedText }
                    ]
                    Item {
                        id: figure
                        required property var modelData
                        width: parent.width
                        height: Math.max(label.implicitHeight, value.height)
                        Text {
                            id: label
                            text: figure.modelData.label
                            textFormat: Text.PlainText
                            color: Theme.palette.toviSecondary
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.type.body.size
                        }
                        Text {
                            id: value
                            anchors.right: parent.right
                            width: Math.max(0, parent.width - label.implicitWidth - 2 * Theme.spacing.small)
                            text: figure.modelData.value
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignRight
                            color: Theme.palette.toviText
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.type.bodyMedium.size
                            font.weight: Theme.type.bodyMedium.weight
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                height: inspector.m.dividerHeightPoints
                color: Theme.palette.toviHairline
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.spacing.xSmall
            opacity: inspector.arrive(5)
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing.small
                Text {
                    text: qsTr("Text on screen")
                    textFormat: Text.PlainText
                    color: Theme.palette.toviSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: inspector.moment.type.eyebrow.size
                    font.weight: inspector.moment.type.eyebrow.weight
                    font.letterSpacing: inspector.moment.type.eyebrow.tracking
                    Accessible.role: Accessible.Heading
                }
                Item { Layout.fillWidth: true }
                Item {
                    id: expand
                    objectName: "expandButton"
                    visible: inspector.moment.hasLines
                    readonly property string help: inspector.moment.textExpanded ? qsTr("Show details") : qsTr("Expand text")
                    width: inspector.m.expandButtonPoints
                    height: inspector.m.expandButtonPoints
                    Accessible.name: help
                    Accessible.role: Accessible.Button
                    Text {
                        anchors.centerIn: parent
                        // Arrows pointing out to expand, in to show the details again.
                        text: inspector.moment.textExpanded ? "\u2198\u2196" : "\u2196\u2198"
                        textFormat: Text.PlainText
                        color: Theme.palette.toviSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.type.caption.size
                    }
                    MouseArea {
                        id: expandArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: inspector.moment.toggleTextExpanded()
                    }
                    ToolTip.visible: expandArea.containsMouse
                    ToolTip.text: help
                    ToolTip.delay: 600
                }
            }
            MomentText {
                moment: inspector.moment
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }

        MomentActions {
            moment: inspector.moment
            Layout.fillWidth: true
        }
    }
}
