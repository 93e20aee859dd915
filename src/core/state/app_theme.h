#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

// The application's colour scheme, one property per Material Design 3 role.
//
// The values are the light scheme of the tonal-spot rule at standard contrast
// (contrast level 0) for the seed 0xFF607D8B (blue grey), computed once with
// the reference Material colour utilities (SchemeTonalSpot with
// MaterialDynamicColors, 2021 colour definitions) and kept here as constants, so the
// program needs no colour science of its own.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer CONSTANT)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary READ onSecondary CONSTANT)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor tertiary READ tertiary CONSTANT)
    Q_PROPERTY(QColor onTertiary READ onTertiary CONSTANT)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer CONSTANT)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor onError READ onError CONSTANT)
    Q_PROPERTY(QColor errorContainer READ errorContainer CONSTANT)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor onBackground READ onBackground CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim CONSTANT)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow CONSTANT)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest CONSTANT)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface CONSTANT)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant CONSTANT)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)

public:
    explicit AppTheme(QObject *parent = nullptr);

    [[nodiscard]] QColor primary() const { return QColor::fromRgba(0xFF116682); }
    [[nodiscard]] QColor onPrimary() const { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] QColor primaryContainer() const { return QColor::fromRgba(0xFFBDE9FF); }
    [[nodiscard]] QColor onPrimaryContainer() const { return QColor::fromRgba(0xFF004D64); }
    [[nodiscard]] QColor inversePrimary() const { return QColor::fromRgba(0xFF8BD0EF); }
    [[nodiscard]] QColor secondary() const { return QColor::fromRgba(0xFF4D616C); }
    [[nodiscard]] QColor onSecondary() const { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] QColor secondaryContainer() const { return QColor::fromRgba(0xFFD0E6F2); }
    [[nodiscard]] QColor onSecondaryContainer() const { return QColor::fromRgba(0xFF354A53); }
    [[nodiscard]] QColor tertiary() const { return QColor::fromRgba(0xFF5D5B7D); }
    [[nodiscard]] QColor onTertiary() const { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] QColor tertiaryContainer() const { return QColor::fromRgba(0xFFE3DFFF); }
    [[nodiscard]] QColor onTertiaryContainer() const { return QColor::fromRgba(0xFF454364); }
    [[nodiscard]] QColor error() const { return QColor::fromRgba(0xFFBA1A1A); }
    [[nodiscard]] QColor onError() const { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] QColor errorContainer() const { return QColor::fromRgba(0xFFFFDAD6); }
    [[nodiscard]] QColor onErrorContainer() const { return QColor::fromRgba(0xFF93000A); }
    [[nodiscard]] QColor background() const { return QColor::fromRgba(0xFFF6FAFD); }
    [[nodiscard]] QColor onBackground() const { return QColor::fromRgba(0xFF171C1F); }
    [[nodiscard]] QColor surface() const { return QColor::fromRgba(0xFFF6FAFD); }
    [[nodiscard]] QColor onSurface() const { return QColor::fromRgba(0xFF171C1F); }
    [[nodiscard]] QColor surfaceVariant() const { return QColor::fromRgba(0xFFDCE4E9); }
    [[nodiscard]] QColor onSurfaceVariant() const { return QColor::fromRgba(0xFF40484C); }
    [[nodiscard]] QColor surfaceDim() const { return QColor::fromRgba(0xFFD6DBDE); }
    [[nodiscard]] QColor surfaceBright() const { return QColor::fromRgba(0xFFF6FAFD); }
    [[nodiscard]] QColor surfaceContainerLowest() const { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] QColor surfaceContainerLow() const { return QColor::fromRgba(0xFFF0F4F8); }
    [[nodiscard]] QColor surfaceContainer() const { return QColor::fromRgba(0xFFEAEEF2); }
    [[nodiscard]] QColor surfaceContainerHigh() const { return QColor::fromRgba(0xFFE4E9EC); }
    [[nodiscard]] QColor surfaceContainerHighest() const { return QColor::fromRgba(0xFFDFE3E7); }
    [[nodiscard]] QColor inverseSurface() const { return QColor::fromRgba(0xFF2C3134); }
    [[nodiscard]] QColor inverseOnSurface() const { return QColor::fromRgba(0xFFEDF1F5); }
    [[nodiscard]] QColor outline() const { return QColor::fromRgba(0xFF70787D); }
    [[nodiscard]] QColor outlineVariant() const { return QColor::fromRgba(0xFFC0C8CD); }
    [[nodiscard]] QColor surfaceTint() const { return QColor::fromRgba(0xFF116682); }
    [[nodiscard]] QColor shadow() const { return QColor::fromRgba(0xFF000000); }
    [[nodiscard]] QColor scrim() const { return QColor::fromRgba(0xFF000000); }
};

} // namespace quelmora
