import QtQuick
import Tovi.Look

// One staged arrival: play() runs `progress` from 0 to 1 on the spring (or the short ease-out
// under reduced motion), from the start also while a run is under way; the parts read their looks
// from Arrival with their order and edge (Arrival.share(progress, order) is a part's opacity).
// A screen plays its stage once when first shown, or again whenever its replay key changes.
Item {
    id: stage
    visible: false
    property bool reduced: Motion.reduced
    property real elapsed: 0
    readonly property real progress: Arrival.progressAt(elapsed, reduced)
    readonly property bool atRest: progress >= 1

    NumberAnimation {
        id: runner
        target: stage
        property: "elapsed"
        from: 0
        to: Arrival.duration(stage.reduced)
        duration: 1000 * Arrival.duration(stage.reduced)
    }

    // From the start, also while a run is under way.
    function play() {
        runner.stop()
        elapsed = 0
        runner.start()
    }
}
