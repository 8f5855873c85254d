import QtQuick
import Tovi.Look
import Tovi.Moment

// One recorded moment over the overlay: the header, the picture with its selectable text and
// match marks above the filmstrip, and the inspector on the right. Parts arrive in turn.
FocusScope {
    id: root
    required property MomentScreenModel moment
    objectName: "momentScreen"
    focus: true
    readonly property var m: root.moment.metrics
    // The staged entrance: 0 to 1 once, when the screen is first shown.
    property real arrival
    NumberAnimation on arrival { from: 0; to: 1; duration: 700; easing.type: Easing.OutCubic }

    function arrive(part) {
        return Math.max(0, Math.min(1, (root.arrival - Math.min(Math.max(part, 0), 5) * 0.08) / 0.6))
    }

    Component.onCompleted: {
        root.moment.start()
        picture.forceActiveFocus()
    }
    Component.onDestruction: root.moment.stop()

    // Clicks on the surface stay on it.
    MouseArea { anchors.fill: parent }

    GlassPanel {
        anchors.fill: parent
        radius: Theme.radius.panel
    }

    Column {
        anchors.fill: parent
        anchors.margins: Theme.spacing.xLarge
        spacing: Theme.spacing.large

        MomentHeader {
            id: header
            moment: root.moment
            width: parent.width
            height: root.m.headerHeightPoints
            opacity: root.arrive(0)
            transform: Translate { y: -12 * (1 - root.arrive(0)) }
        }

        Row {
            width: parent.width
            height: parent.height - header.height - parent.spacing
            spacing: Theme.spacing.xLarge

            Column {
                id: pictureColumn
                width: parent.width - inspector.width - parent.spacing
                height: parent.height
                spacing: Theme.spacing.large
                opacity: root.arrive(1)
                scale: 1 - 0.02 * (1 - root.arrive(1))

                Item {
                    id: frame
                    objectName: "pictureFrame"
                    width: parent.width
                    height: parent.height - filmstrip.height - parent.spacing
                    Rectangle {
                        anchors.fill: parent
                        radius: Theme.radius.frame
                        color: Theme.palette.toviSurface
                        visible: !root.moment.hasPicture
                        ProductMark {
                            objectName: "placeholderMark"
                            anchors.centerIn: parent
                            width: root.m.placeholderMarkSizePoints
                            height: root.m.placeholderMarkSizePoints
                        }
                    }
                    MomentPicture {
                        id: picture
                        objectName: "momentPicture"
                        anchors.fill: parent
                        screen: root.moment
                        radius: Theme.radius.frame
                        focus: true
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: Theme.radius.frame
                        color: "transparent"
                        border.width: root.m.frameBorderWidthPoints
                        border.color: Theme.palette.toviHairline
                    }
                }

                MomentFilmstrip {
                    id: filmstrip
                    moment: root.moment
                    width: parent.width
                }
            }

            MomentInspector {
                id: inspector
                moment: root.moment
                objectName: "momentInspector"
                width: root.m.inspectorWidthPoints
                height: parent.height
                arrival: root.arrival
                opacity: root.arrive(2)
                transform: Translate { x: 12 * (1 - root.arrive(2)) }
            }
        }
    }

    ReminderPicker {
        id: reminderPicker
        moment: root.moment
        anchors.centerIn: parent
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            if (root.moment.reminderPickerPresented) root.moment.reminderPickerPresented = false
            else root.moment.close()
            event.accepted = true
        }
    }
}
