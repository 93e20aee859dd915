import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quelmora.Core

// The program's window: the colour scheme, and a font that every control and popup inside
// inherits. The Material style draws the labels of buttons, tabs, tool buttons and dialog
// buttons in capitals; a capitalization set here overrides that style default for all of them,
// so every label is drawn exactly as written while the rest of each control's font (size,
// weight) stays the style's.
ApplicationWindow {
    Material.theme: Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.primary
    Material.background: AppTheme.surface
    Material.foreground: AppTheme.onSurface

    font.capitalization: Font.MixedCase
}
