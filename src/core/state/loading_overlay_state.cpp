#include "state/loading_overlay_state.h"

#include <QSignalBlocker>

using namespace Qt::StringLiterals;

namespace quelmora {

LoadingOverlayState::LoadingOverlayState(QObject *parent)
    : QObject(parent)
{
    m_toastTimer.setSingleShot(true);
    connect(&m_toastTimer, &QTimer::timeout, this, &LoadingOverlayState::dismiss);
    connect(&m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setOpacity(value.toReal()); });
    connect(&m_fade, &QVariantAnimation::finished, this, &LoadingOverlayState::onFadeFinished);
}

void LoadingOverlayState::setStyle(Style style)
{
    if (m_style == style)
        return;
    m_style = style;
    Q_EMIT styleChanged();
}

void LoadingOverlayState::setIndicator(Indicator indicator)
{
    if (m_indicator == indicator)
        return;
    m_indicator = indicator;
    Q_EMIT indicatorChanged();
}

void LoadingOverlayState::setFadeDuration(int milliseconds)
{
    if (m_fadeDuration == milliseconds)
        return;
    m_fadeDuration = milliseconds;
    Q_EMIT fadeDurationChanged();
}

void LoadingOverlayState::setToastDuration(int milliseconds)
{
    if (m_toastDuration == milliseconds)
        return;
    m_toastDuration = milliseconds;
    Q_EMIT toastDurationChanged();
}

void LoadingOverlayState::showLoading()
{
    show(Content::Busy, u"Cargando..."_s);
}

void LoadingOverlayState::showSuccessToast(const QString &text)
{
    show(Content::Success, text);
}

void LoadingOverlayState::showErrorToast(const QString &text)
{
    show(Content::Error, text);
}

void LoadingOverlayState::dismiss()
{
    // A fade-out already under way simply runs on.
    if (m_phase == Phase::Hidden || m_phase == Phase::FadingOut)
        return;
    m_toastTimer.stop();
    setPhase(Phase::FadingOut);
    startFade(0.0);
}

void LoadingOverlayState::show(Content content, const QString &text)
{
    m_toastTimer.stop();
    if (m_phase == Phase::Hidden) {
        setContent(content, text);
        setPhase(Phase::FadingIn);
        startFade(1.0);
        return;
    }
    // Whatever is on screen, also mid-fade, is swapped for the new content
    // without any fade.
    m_fade.stop();
    setContent(content, text);
    setOpacity(1.0);
    enterShown();
}

void LoadingOverlayState::startFade(qreal to)
{
    m_fade.stop();
    if (m_fadeDuration <= 0) {
        setOpacity(to);
        onFadeFinished();
        return;
    }
    {
        // Changing the end points of a stopped animation re-emits its current
        // value, which would make the opacity flicker before the fade starts.
        const QSignalBlocker quiet(&m_fade);
        m_fade.setStartValue(m_opacity);
        m_fade.setEndValue(to);
        m_fade.setDuration(m_fadeDuration);
    }
    m_fade.start();
}

void LoadingOverlayState::onFadeFinished()
{
    if (m_phase == Phase::FadingIn) {
        enterShown();
    } else if (m_phase == Phase::FadingOut) {
        setContent(Content::None, QString());
        setPhase(Phase::Hidden);
    }
}

void LoadingOverlayState::enterShown()
{
    setPhase(Phase::Shown);
    // A toast's time counts from the moment it is fully visible.
    if (m_content == Content::Success || m_content == Content::Error)
        m_toastTimer.start(m_toastDuration);
}

void LoadingOverlayState::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void LoadingOverlayState::setContent(Content content, const QString &text)
{
    if (m_text != text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    if (m_content != content) {
        m_content = content;
        Q_EMIT contentChanged();
    }
}

void LoadingOverlayState::setOpacity(qreal opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    Q_EMIT opacityChanged();
}

} // namespace quelmora
