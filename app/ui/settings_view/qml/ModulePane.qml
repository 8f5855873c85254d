import QtQuick

// A pane built by another module, loaded when that module is built in; a placeholder otherwise.
Item {
    id: host
    property string source
    property string placeholderTitle

    Loader {
        id: loader
        anchors.fill: parent
        source: host.source
        active: host.source.length > 0
        onLoaded: {
            if (item.hasOwnProperty("model")) item.model = settingsModel
            if (item.hasOwnProperty("settingsModel")) item.settingsModel = settingsModel
            if (item.hasOwnProperty("updates")) item.updates = softwareUpdates
            if (item.hasOwnProperty("shortcuts")) item.shortcuts = shortcutsModel
        }
    }
    PanePlaceholder {
        anchors.fill: parent
        visible: loader.status !== Loader.Ready
        title: host.placeholderTitle
        text: "Coming soon."
    }
}
