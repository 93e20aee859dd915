#include "state/app_root.h"

using namespace Qt::StringLiterals;

namespace quelmora {

AppRoot::AppRoot(const EndpointSettings &endpoints, QObject *parent)
    : QObject(parent)
    , m_backend(m_httpClient, endpoints)
{
    m_httpClient.setExtraCaCertificates(endpoints.extraCaCertificates);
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

} // namespace quelmora
