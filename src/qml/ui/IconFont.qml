pragma Singleton

import QtQuick

// The Material Icons font, loaded once for every view. Icons are its ligatures: a label in this
// family whose text is "print" draws the printer glyph.
QtObject {
    readonly property FontLoader _loader: FontLoader {
        source: "qrc:/fonts/MaterialIcons-Regular.ttf"
    }
    readonly property string family: _loader.name
}
