#pragma once

#include "services/loading_indicator.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

// The app-wide busy indicator and toast facility. It has no owner: it shows the
// content of the most recent show, and any dismiss removes whatever is shown.
// The fade is animated here rather than in the view so that the whole state
// machine can be driven and observed without a window.
class LoadingOverlayState : public QObject, public LoadingIndicator
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(qreal opacity READ opacity NOTIFY opacityChanged)
    Q_PROPERTY(Style style READ style WRITE setStyle NOTIFY styleChanged)
    Q_PROPERTY(Indicator indicator READ indicator WRITE setIndicator NOTIFY indicatorChanged)
    Q_PROPERTY(int fadeDuration READ fadeDuration WRITE setFadeDuration NOTIFY fadeDurationChanged)
    Q_PROPERTY(
        int toastDuration READ toastDuration WRITE setToastDuration NOTIFY toastDurationChanged)

public:
    enum class Phase { Hidden, FadingIn, Shown, FadingOut };
    Q_ENUM(Phase)
    enum class Content { None, Busy, Success, Error };
    Q_ENUM(Content)
    enum class Style { Light };
    Q_ENUM(Style)
    enum class Indicator { Ring };
    Q_ENUM(Indicator)

    static constexpr int defaultFadeDuration = 200;
    static constexpr int defaultToastDuration = 2000;

    explicit LoadingOverlayState(QObject *parent = nullptr);

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] Content content() const { return m_content; }
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] qreal opacity() const { return m_opacity; }
    [[nodiscard]] Style style() const { return m_style; }
    [[nodiscard]] Indicator indicator() const { return m_indicator; }
    [[nodiscard]] int fadeDuration() const { return m_fadeDuration; }
    [[nodiscard]] int toastDuration() const { return m_toastDuration; }

    void setStyle(Style style);
    void setIndicator(Indicator indicator);
    // Durations in milliseconds; a change applies to the next fade or toast.
    void setFadeDuration(int milliseconds);
    void setToastDuration(int milliseconds);

    // The ring with "Cargando..." under it; it stays until dismissed or replaced.
    Q_INVOKABLE void showLoading() override;
    Q_INVOKABLE void dismiss() override;
    // A check mark (success) or a cross (error) over the text, gone by itself
    // after the toast duration.
    Q_INVOKABLE void showSuccessToast(const QString &text);
    Q_INVOKABLE void showErrorToast(const QString &text);

Q_SIGNALS:
    void phaseChanged();
    void contentChanged();
    void textChanged();
    void opacityChanged();
    void styleChanged();
    void indicatorChanged();
    void fadeDurationChanged();
    void toastDurationChanged();

private:
    void show(Content content, const QString &text);
    void startFade(qreal to);
    void onFadeFinished();
    void enterShown();
    void setPhase(Phase phase);
    void setContent(Content content, const QString &text);
    void setOpacity(qreal opacity);

    Phase m_phase = Phase::Hidden;
    Content m_content = Content::None;
    QString m_text;
    qreal m_opacity = 0.0;
    Style m_style = Style::Light;
    Indicator m_indicator = Indicator::Ring;
    int m_fadeDuration = defaultFadeDuration;
    int m_toastDuration = defaultToastDuration;
    QVariantAnimation m_fade;
    QTimer m_toastTimer;
};

} // namespace quelmora
