import QtQuick
import Tovi.Icons

// An application's icon by its desktop-entry id; the monogram of its name (a rounded square)
// when none is installed.
Image {
    property string appId: ""
    property string name: ""
    property real side: 18
    width: side
    height: side
    sourceSize.width: side
    sourceSize.height: side
    source: AppIcons.url(appId, name)
    smooth: true
    cache: false
    Accessible.role: Accessible.Graphic
    Accessible.name: name
}
