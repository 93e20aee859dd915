#pragma once

#include "test_certificates.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// A TLS server on 127.0.0.1 (tls_status_server.py, beside this file) that answers every HTTP
// request with "Reused" when its connection resumed a TLS session and "New" after a full
// handshake. A Qt server cannot tell this, nor resume a session at all: each of its connections
// has a TLS context of its own. Connections are served one at a time; each answer ends its
// connection.
class TlsStatusServer
{
public:
    // Whether the server gives its clients sessions to resume (TLS 1.3 tickets).
    enum class Sessions { Resumable, NotResumable };

    explicit TlsStatusServer(const TestIdentity &identity, Sessions sessions = Sessions::Resumable);
    ~TlsStatusServer();
    TlsStatusServer(const TlsStatusServer &) = delete;
    TlsStatusServer &operator=(const TlsStatusServer &) = delete;

    // Starts the server and waits until it listens.
    [[nodiscard]] bool start();
    [[nodiscard]] const QString &error() const { return m_error; }
    [[nodiscard]] QUrl url(const QString &path) const;

private:
    QTemporaryDir m_dir;
    Sessions m_sessions;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
