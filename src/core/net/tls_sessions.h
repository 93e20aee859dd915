#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

namespace quelmora {

// The newest TLS session of each host (scheme, host and port), offered by the next connection
// to it so that the server may skip the full handshake. Memory only, and only sessions over
// which a whole answer came from a verified peer. A session skips the verification of the
// peer's certificates, so sessions belong to one setting of the trusted CAs (its generation):
// a connection made under another one neither gets nor keeps one.
class TlsSessions
{
public:
    [[nodiscard]] static QString hostOf(const QUrl &url)
    {
        const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
        return url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':') +
               QString::number(url.port(defaultPort));
    }

    [[nodiscard]] QByteArray sessionFor(const QUrl &url, quint64 trustGeneration) const
    {
        return trustGeneration == m_trustGeneration ? m_sessions.value(hostOf(url)) : QByteArray();
    }
    void keep(const QUrl &url, const QByteArray &session, quint64 trustGeneration)
    {
        if (!session.isEmpty() && trustGeneration == m_trustGeneration)
            m_sessions.insert(hostOf(url), session);
    }
    // The trusted CAs changed: every session kept so far is forgotten.
    void startTrustGeneration(quint64 trustGeneration)
    {
        m_trustGeneration = trustGeneration;
        m_sessions.clear();
    }

private:
    QHash<QString, QByteArray> m_sessions;
    quint64 m_trustGeneration = 0;
};

} // namespace quelmora
