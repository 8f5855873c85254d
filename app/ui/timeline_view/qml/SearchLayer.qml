import QtQuick
import Tovi.Look
import Tovi.Search
import Tovi.Timeline

// Search over the timeline: the capsule's glass widens and grows down into the panel, its words
// fade, its mark flies to the search field's, the timeline dims, and the search screen appears
// inside the glass. Everything follows the presentation's animated progress.
Item {
    id: layer
    required property SearchPresentation presentation
    // The timeline screen: it makes the search screen's model for each opening.
    required property TimelineScreenModel screen

    SearchMorph {
        id: morph
        surfaceWidth: layer.width
        surfaceHeight: layer.height
        progress: layer.presentation.animatedProgress
        reduceMotion: layer.presentation.reducesMotion
        markTarget: {
            const screen = search.item as SearchScreen
            return screen ? screen.mapToItem(layer, screen.markBounds) : Qt.rect(0, 0, 0, 0)
        }
    }

    Component.onCompleted: presentation.expand()

    // The dimmed timeline: a click on it closes the panel.
    Rectangle {
        anchors.fill: parent
        color: Theme.timeline.searchDim
        opacity: morph.dim
        MouseArea { anchors.fill: parent; onClicked: layer.presentation.close() }
    }

    GlassPanel {
        objectName: "searchGlass"
        x: morph.glass.x; y: morph.glass.y
        width: morph.glass.width; height: morph.glass.height
        radius: morph.corner
        tint: morph.tint
        shadowRadius: morph.shadowRadius
        shadowY: morph.shadowY
        shadowOpacity: morph.shadowOpacity
        opacity: morph.glassOpacity
    }

    // The capsule's words, where the capsule had them, fading over the first fifth.
    SearchCapsule {
        x: morph.capsule.x; y: morph.capsule.y
        width: morph.capsule.width
        opacity: morph.words
        bare: true
        enabled: false
    }

    // The search screen, shown only inside the glass.
    Item {
        objectName: "searchReveal"
        x: morph.glass.x; y: morph.glass.y
        width: Math.max(0, morph.glass.width); height: Math.max(0, morph.glass.height)
        clip: true
        opacity: morph.reduceMotion ? morph.reveal : 1
        Loader {
            id: search
            objectName: "searchScreen"
            x: morph.panel.x - morph.glass.x; y: morph.panel.y - morph.glass.y
            width: morph.panel.width; height: morph.panel.height
            // The screen of this opening, its entrance following the morph.
            Component.onCompleted: {
                const model = layer.screen.makeSearch()
                setSource(model.screenUrl, { model: model })
            }
            onLoaded: (item as SearchScreen).arrivalProgress = Qt.binding(() => morph.reveal)
            MouseArea { anchors.fill: parent; z: -1 }  // clicks inside the panel stay there
        }
    }

    // The flying mark.
    ProductMark {
        x: morph.mark.x; y: morph.mark.y
        width: morph.mark.width; height: morph.mark.height
        opacity: morph.reduceMotion ? morph.dim : 1
    }
}
