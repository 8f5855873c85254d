import QtQuick
import Tovi.Look
import Tovi.Search

// The application and time menus.
Row {
    id: row
    required property SearchScreenModel screen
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
        entries: {
            const list = []
            for (const title of row.screen.timeFilterTitles) list.push({ title: title, divider: false })
            return list
        }
        onChosen: (index) => row.screen.chooseTime(index)
    }
}
