#include "state/app_root.h"

using namespace Qt::StringLiterals;

AppRoot::AppRoot(QObject *parent)
    : QObject(parent)
{
}

QString AppRoot::applicationTitle()
{
    return u"Servidor de impresiones Quelmora"_s;
}

void AppRoot::configLoading()
{
    m_loadingOverlay.setStyle(LoadingOverlayState::Style::Light);
    m_loadingOverlay.setIndicator(LoadingOverlayState::Indicator::Ring);
}
