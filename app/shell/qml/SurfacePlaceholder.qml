import QtQuick
import QtQuick.Controls

// Stands in for a screen that is not built yet: its title and the buttons that lead on.
Rectangle {
    id: card
    property string title
    property bool searchOpen: false

    color: "#1c1c1f"
    radius: 18
    border.color: Qt.rgba(1, 1, 1, 0.14)

    // Clicks on the surface stay on it.
    MouseArea { anchors.fill: parent }

    Column {
        anchors.centerIn: parent
        spacing: 16
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: card.title
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 28
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Button { text: "Close"; onClicked: surface.close() }
            Button { text: "Open Moment"; visible: card.title !== "Moment"; onClicked: surface.openMoment() }
            Button { text: "Open Timeline"; visible: card.title === "Moment"; onClicked: surface.openTimeline() }
        }
    }
    Rectangle {
        visible: card.searchOpen
        anchors.centerIn: parent
        width: parent.width * 0.6
        height: parent.height * 0.6
        radius: 16
        color: "#2a2a2e"
        Text {
            anchors.centerIn: parent
            text: "Search"
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 22
        }
    }
}
