import QtQuick
import Tovi.Look
import Tovi.Moment
import Tovi.Icons

// An application's icon: the installed one, else the first letter of its name on the
// placeholder colour, in a square with rounded corners.
Item {
    id: icon
    required property MomentScreenModel moment
    property string appId
    property string name
    property real size: 18
    width: size
    height: size
    Accessible.name: name
    Image {
        id: installed
        readonly property string address: icon.appId !== "" ? AppIcons.installedUrl(icon.appId) : ""
        anchors.fill: parent
        source: address !== "" ? address + "&radius=" + Theme.controls.iconCornerFraction : ""
        sourceSize.width: icon.size
        sourceSize.height: icon.size
        smooth: true
        asynchronous: true
    }
    Rectangle {
        anchors.fill: parent
        visible: installed.status !== Image.Ready
        radius: Theme.controls.iconCornerFraction * icon.size
        color: Theme.palette.toviIconPlaceholder
        Text {
            anchors.centerIn: parent
            text: AppIcons.placeholderLetter(icon.name)
            textFormat: Text.PlainText
            color: Theme.palette.toviText
            font.family: Theme.fontFamily
            font.pixelSize: Math.min(icon.moment.type.chipTitle.size, icon.size * 0.7)
            font.weight: icon.moment.type.chipTitle.weight
        }
    }
}
