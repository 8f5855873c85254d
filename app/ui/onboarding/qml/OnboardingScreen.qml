pragma ComponentBehavior: Bound
import QtQuick
import Tovi.Look
import Tovi.Onboarding

// The whole first-run window for one step: the welcome page, or a step page with its title,
// explanation, content and footer (progress mark, progress text, "Skip", the action button).
//
// `flow` is the OnboardingController; the shortcut texts follow the ShortcutsModel through it.
Rectangle {
    id: screen
    width: 600
    height: 560
    color: Theme.palette.toviGround
    required property OnboardingController flow
    readonly property string stepName: flow ? flow.stepName : ""

    // The staged entrance of the page's four parts, played again on every new step.
    property real arrival: 1
    onStepNameChanged: { arrival = 0; entrance.restart() }
    NumberAnimation { id: entrance; target: screen; property: "arrival"; from: 0; to: 1; duration: 600; easing.type: Easing.OutCubic }
    function partOpacity(index) { return Math.max(0, Math.min(1, arrival * 4 - index * 0.6)) }

    OnboardingWelcome {
        anchors.fill: parent
        visible: screen.stepName === "welcome"
        onboarding: screen.flow
    }

    Item {
        id: page
        visible: screen.stepName !== "welcome" && screen.stepName !== ""
        anchors.fill: parent
        anchors.topMargin: 84
        anchors.leftMargin: 48
        anchors.rightMargin: 48
        anchors.bottomMargin: 40

        Text {
            id: title
            objectName: "stepTitle"
            width: parent.width
            opacity: screen.partOpacity(0)
            text: screen.flow ? screen.flow.stepTitle : ""
            textFormat: Text.PlainText
            color: Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.stepTitle.size
            font.weight: Theme.type.stepTitle.weight
            font.letterSpacing: Theme.type.stepTitle.tracking
        }
        Text {
            id: detail
            objectName: "stepDetail"
            anchors.top: title.bottom
            anchors.topMargin: Theme.spacing.small
            width: 440
            opacity: screen.partOpacity(1)
            wrapMode: Text.WordWrap
            text: screen.flow ? screen.flow.detail : ""
            textFormat: Text.PlainText
            color: Theme.palette.toviSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.lead.size
        }

        // The step's own content, between the text and the footer.
        Item {
            anchors.top: detail.bottom
            anchors.topMargin: Theme.spacing.xxxLarge
            anchors.bottom: footer.top
            anchors.bottomMargin: Theme.spacing.xxxLarge
            width: parent.width
            opacity: screen.partOpacity(2)

            Column {
                visible: screen.stepName === "permissions"
                width: parent.width
                spacing: Theme.spacing.small
                OnboardingRow {
                    objectName: "screenRecordingRow"
                    symbol: "\u25A2"
                    title: "Screen Recording"
                    subtitle: "To see what is on your screen"
                    trailing: screen.flow && screen.flow.screenRecordingGranted ? "done" : "action"
                    trailingText: trailing === "done" ? "Allowed" : "Allow"
                    onTriggered: screen.flow.allowScreenRecording()
                }
                OnboardingRow {
                    objectName: "accessibilityRow"
                    symbol: "\u25CE"
                    title: "Accessibility"
                    subtitle: screen.flow && !screen.flow.accessibilityAvailable
                              ? "Not available in this session" : "To read the text in each app and window"
                    trailing: !screen.flow ? "empty"
                              : screen.flow.accessibilityGranted ? "done"
                              : !screen.flow.accessibilityAvailable ? "note" : "action"
                    trailingText: trailing === "done" ? "Allowed" : trailing === "note" ? "Unavailable" : "Allow"
                    onTriggered: screen.flow.allowAccessibility()
                }
            }

            ShortcutTry {
                visible: screen.stepName === "timeline" || screen.stepName === "search"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                onboarding: screen.flow
            }

            Column {
                visible: screen.stepName === "agents"
                width: parent.width
                spacing: Theme.spacing.small
                Repeater {
                    model: screen.flow ? screen.flow.agentRows : []
                    OnboardingRow {
                        required property var modelData
                        objectName: "agent-" + modelData.kind
                        symbol: ">_"
                        symbolDimmed: true
                        title: modelData.title
                        subtitle: modelData.subtitle
                        trailing: modelData.trailing
                        trailingText: modelData.trailingText
                        dimmed: modelData.dimmed
                        onTriggered: screen.flow.connectAgent(modelData.kind)
                    }
                }
                Text {
                    objectName: "agentError"
                    visible: text !== ""
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: screen.flow ? screen.flow.agentError : ""
                    textFormat: Text.PlainText
                    color: Theme.palette.toviCoral
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.body.size
                }
            }

            Column {
                visible: screen.stepName === "ready"
                width: parent.width
                spacing: Theme.spacing.small
                OnboardingRow {
                    symbol: "\u25A4"
                    title: "In your system tray"
                    subtitle: "Open, pause, or quit Tovi from there"
                }
                Rectangle {
                    width: parent.width
                    height: card.implicitHeight
                    radius: Theme.radius.card
                    color: Theme.palette.toviSurface
                    Column {
                        id: card
                        x: Theme.spacing.large
                        width: parent.width - 2 * Theme.spacing.large
                        ShortcutLine { title: "Open your timeline"; keys: screen.flow ? screen.flow.readyTimelineKeys : [] }
                        Rectangle { width: parent.width; height: 1; color: Theme.palette.toviHairline }
                        ShortcutLine { title: "Search everything you saw"; keys: screen.flow ? screen.flow.readySearchKeys : [] }
                    }
                }
            }
        }

        Item {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: 44
            opacity: screen.partOpacity(3)
            ProgressMark {
                id: progressMark
                anchors.verticalCenter: parent.verticalCenter
                heated: screen.flow ? screen.flow.heatedParts : 0
            }
            Text {
                objectName: "progressTitle"
                anchors.left: progressMark.right
                anchors.leftMargin: Theme.spacing.medium
                anchors.verticalCenter: parent.verticalCenter
                text: screen.flow ? screen.flow.progressTitle : ""
                textFormat: Text.PlainText
                color: Theme.palette.toviSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.body.size
            }
            Text {
                objectName: "skip"
                visible: screen.flow !== null && screen.flow.showsSkip
                anchors.right: action.left
                anchors.rightMargin: Theme.spacing.small + Theme.spacing.medium
                anchors.verticalCenter: parent.verticalCenter
                text: "Skip"
                color: Theme.palette.toviSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.type.bodyMedium.size
                font.weight: Theme.type.bodyMedium.weight
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: screen.flow.skip() }
            }
            ProminentButton {
                id: action
                objectName: "stepAction"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                title: screen.flow ? screen.flow.actionTitle : ""
                enabled: screen.flow !== null && screen.flow.canContinue
                onClicked: screen.flow.proceed()
            }
        }
    }
}
