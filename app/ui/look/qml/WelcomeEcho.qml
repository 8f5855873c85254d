import QtQuick
import Tovi.Look

// The welcome art (600 x 300, centred): the mark glows up on its horizon and sends out its arcs
// once, the first time the view is shown, then rests on its last frame. Under reduced motion it
// shows that last frame at once. Decorative.
Item {
    id: echo
    implicitWidth: art.implicitWidth
    implicitHeight: art.implicitHeight
    Accessible.ignored: true
    property bool played: false

    WelcomeArtImage {
        id: art
        objectName: "welcomeArtImage"
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
    }
    NumberAnimation {
        id: playing
        target: art
        property: "time"
        from: 0
        to: art.duration
        duration: 1000 * art.duration
    }
    function play() {
        if (played || !visible) return
        played = true
        if (Motion.reduced) art.time = art.duration
        else playing.start()
    }
    onVisibleChanged: play()
    Component.onCompleted: play()
}
