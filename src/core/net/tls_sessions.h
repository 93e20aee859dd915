#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

namespace quelmora {

// The newest TLS session of each host (scheme, host and port), offered by the next connection
// to it so that the server may skip the full handshake. Memory only, and only sessions over
// which a whole answer came from a verified peer.
class TlsSessions
{
public:
    [[nodiscard]] static QString hostOf(const QUrl &url)
    {
        const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
        return url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':') +
               QString::number(url.port(defaultPort));
    }

    [[nodiscard]] QByteArray sessionFor(const QUrl &url) const
    {
        return m_sessions.value(hostOf(url));
    }
    void keep(const QUrl &url, const QByteArray &session)
    {
        if (!session.isEmpty())
            m_sessions.insert(hostOf(url), session);
    }
    void clear() { m_sessions.clear(); }

private:
    QHash<QString, QByteArray> m_sessions;
};

} // namespace quelmora
