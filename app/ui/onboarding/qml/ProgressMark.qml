import QtQuick
import Tovi.Look

// The step mark: the product mark with its first `heated` parts (bar, then the rings) glowing.
ProgressMarkImage {
    property real side: 30
    width: side
    height: side
    Accessible.ignored: true
}
