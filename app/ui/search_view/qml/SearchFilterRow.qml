import QtQuick
import Tovi.Look

// The application and time menus.
Row {
    id: row
    property QtObject screen
    spacing: Theme.spacing.small

    FilterMenu {
        id: apps
        objectName: "appMenu"
        title: row.screen.appFilterTitle
        entries: {
            const list = [{ title: qsTr("Any app"), divider: false }]
            const choices = row.screen.appChoices
            for (let i = 0; i < choices.length; ++i)
                list.push({ title: choices[i].name, bundleID: choices[i].bundleID, divider: i === 0 })
            return list
        }
        onChosen: (index) => row.screen.chooseApp(index - 1)
    }
    FilterMenu {
        objectName: "timeMenu"
        title: row.screen.timeFilterTitle
        entries: row.screen.timeFilterTitles.map(t => ({ title: t, divider: false }))
        onChosen: (index) => row.screen.chooseTime(index)
    }
}
