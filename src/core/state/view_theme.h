#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

// The fixed colours and sizes of the views, beside the colour scheme's roles (AppTheme): the log
// console's terminal palette, the snack bar, the loading overlay, greys, and the type and icon
// sizes. Views take them from here rather than writing them out.
class ViewTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The log console (ARGB).
    Q_PROPERTY(QColor consolePanel READ consolePanel CONSTANT)
    Q_PROPERTY(QColor consoleHeader READ consoleHeader CONSTANT)
    Q_PROPERTY(QColor consoleText READ consoleText CONSTANT)
    Q_PROPERTY(QColor consoleAccent READ consoleAccent CONSTANT)
    Q_PROPERTY(QColor consoleError READ consoleError CONSTANT)
    Q_PROPERTY(QColor consoleWarning READ consoleWarning CONSTANT)
    Q_PROPERTY(QColor consoleInfo READ consoleInfo CONSTANT)
    Q_PROPERTY(QColor consoleTick READ consoleTick CONSTANT)
    // Everything else.
    Q_PROPERTY(QColor snackBarBackground READ snackBarBackground CONSTANT)
    Q_PROPERTY(QColor snackBarText READ snackBarText CONSTANT)
    Q_PROPERTY(QColor overlayBox READ overlayBox CONSTANT)
    Q_PROPERTY(QColor overlayContent READ overlayContent CONSTANT)
    Q_PROPERTY(QColor grey READ grey CONSTANT)
    Q_PROPERTY(QColor contentDivider READ contentDivider CONSTANT)
    Q_PROPERTY(QColor tableRule READ tableRule CONSTANT)
    // Type sizes, in logical pixels.
    Q_PROPERTY(int captionTextSize READ captionTextSize CONSTANT)
    Q_PROPERTY(int smallTextSize READ smallTextSize CONSTANT)
    Q_PROPERTY(int overlayTextSize READ overlayTextSize CONSTANT)
    Q_PROPERTY(int dialogTitleTextSize READ dialogTitleTextSize CONSTANT)
    Q_PROPERTY(int titleTextSize READ titleTextSize CONSTANT)
    // Icon sizes, in logical pixels.
    Q_PROPERTY(int smallIconSize READ smallIconSize CONSTANT)
    Q_PROPERTY(int toggleIconSize READ toggleIconSize CONSTANT)
    Q_PROPERTY(int tableIconSize READ tableIconSize CONSTANT)
    Q_PROPERTY(int iconSize READ iconSize CONSTANT)
    Q_PROPERTY(int overlayIconSize READ overlayIconSize CONSTANT)

public:
    // The log console: a dark strip; plain lines, labels and button icons in white at 70 %; the
    // terminal icon and the ticked check box in green; error, warning and info lines in red,
    // orange and light blue; the check box's tick in black.
    static constexpr QRgb consolePanelRgba = 0xFF1E1E1E;
    static constexpr QRgb consoleHeaderRgba = 0xFF2D2D2D;
    static constexpr QRgb consoleTextRgba = 0xB3FFFFFF;
    static constexpr QRgb consoleAccentRgba = 0xFF69F0AE;
    static constexpr QRgb consoleErrorRgba = 0xFFFF5252;
    static constexpr QRgb consoleWarningRgba = 0xFFFFAB40;
    static constexpr QRgb consoleInfoRgba = 0xFF40C4FF;
    static constexpr QRgb consoleTickRgba = 0xFF000000;

    explicit ViewTheme(QObject *parent = nullptr);

    [[nodiscard]] QColor consolePanel() const { return QColor::fromRgba(consolePanelRgba); }
    [[nodiscard]] QColor consoleHeader() const { return QColor::fromRgba(consoleHeaderRgba); }
    [[nodiscard]] QColor consoleText() const { return QColor::fromRgba(consoleTextRgba); }
    [[nodiscard]] QColor consoleAccent() const { return QColor::fromRgba(consoleAccentRgba); }
    [[nodiscard]] QColor consoleError() const { return QColor::fromRgba(consoleErrorRgba); }
    [[nodiscard]] QColor consoleWarning() const { return QColor::fromRgba(consoleWarningRgba); }
    [[nodiscard]] QColor consoleInfo() const { return QColor::fromRgba(consoleInfoRgba); }
    [[nodiscard]] QColor consoleTick() const { return QColor::fromRgba(consoleTickRgba); }

    // Material's snack bar: dark grey with white text.
    [[nodiscard]] QColor snackBarBackground() const { return QColor::fromRgba(0xFF323232); }
    [[nodiscard]] QColor snackBarText() const { return QColor::fromRgba(0xFFFFFFFF); }
    // The light loading overlay: a white box, its spinner, icons and text black.
    [[nodiscard]] QColor overlayBox() const { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] QColor overlayContent() const { return QColor::fromRgba(0xFF000000); }
    // Material's grey 500: the version label.
    [[nodiscard]] QColor grey() const { return QColor::fromRgba(0xFF9E9E9E); }
    // The line between the content and the log console: that grey at 30 %.
    [[nodiscard]] QColor contentDivider() const { return QColor::fromRgba(0x4D9E9E9E); }
    // The line under a table's header: black at 12 %.
    [[nodiscard]] QColor tableRule() const { return QColor::fromRgba(0x1F000000); }

    // The version label, console lines and labels.
    [[nodiscard]] int captionTextSize() const { return 11; }
    // The console's title, the rail's e-mail.
    [[nodiscard]] int smallTextSize() const { return 12; }
    [[nodiscard]] int overlayTextSize() const { return 15; }
    // A dialog's title, as the Material dialog draws it.
    [[nodiscard]] int dialogTitleTextSize() const { return 16; }
    // A section title such as the displays screen's.
    [[nodiscard]] int titleTextSize() const { return 20; }

    // The console's terminal icon and clear button.
    [[nodiscard]] int smallIconSize() const { return 16; }
    // The console's collapse toggle.
    [[nodiscard]] int toggleIconSize() const { return 18; }
    // The print button of a table row.
    [[nodiscard]] int tableIconSize() const { return 20; }
    // The rail's destinations and menu button.
    [[nodiscard]] int iconSize() const { return 24; }
    // The toasts' check mark and cross.
    [[nodiscard]] int overlayIconSize() const { return 40; }
};

} // namespace quelmora
