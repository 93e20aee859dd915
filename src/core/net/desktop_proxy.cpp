#include "net/desktop_proxy.h"

#include <QNetworkProxyFactory>

namespace quelmora {

std::optional<ProxyChoice> DesktopProxy::choiceFor(const QUrl &url)
{
    const QString key = url.scheme() + u':' + url.host() + u':' + QString::number(url.port());
    const auto found = m_kept.constFind(key);
    if (found != m_kept.cend() && !found->age.hasExpired(keptFor.count()))
        return found->choice;
    Kept kept{askFor(url), {}};
    kept.age.start();
    return m_kept.insert(key, std::move(kept))->choice;
}

std::optional<ProxyChoice> DesktopProxy::askFor(const QUrl &url)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    if (proxies.isEmpty())
        return std::nullopt;
    const QNetworkProxy &proxy = proxies.constFirst();
    QByteArray scheme;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        scheme = "http";
        break;
    case QNetworkProxy::Socks5Proxy:
        // The proxy resolves the name, as it does for a browser.
        scheme = "socks5h";
        break;
    default:
        return std::nullopt;
    }
    QUrl proxyUrl;
    proxyUrl.setScheme(QString::fromLatin1(scheme));
    proxyUrl.setHost(proxy.hostName());
    proxyUrl.setPort(proxy.port());
    return ProxyChoice{proxyUrl.toEncoded(), proxy.user().toUtf8(), proxy.password().toUtf8()};
}

} // namespace quelmora
