#pragma once

#include "test_certificates.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

#include <openssl/types.h>

// An HTTPS server on 127.0.0.1 that answers one path with fixed bytes (404 for any other), made
// the way a production web server makes its TLS: one TLS context for every connection, so that a
// client offering the session (TLS 1.3 ticket) of its previous connection resumes it instead of
// making a full handshake. The Qt test server cannot do this: each of its connections has a TLS
// context of its own, whose ticket keys no other connection knows, so every ticket a client
// offers it is refused. With Sessions::None the server gives no tickets and keeps no sessions:
// every handshake is a full one.
//
// Connections are served one at a time, on a thread of the server's own (so that its TLS work is
// not the client thread's), with blocking sockets; each answer ends its connection.
class ResumingHttpsServer
{
public:
    enum class Sessions { Resumable, None };

    ResumingHttpsServer(const TestIdentity &identity, QByteArray path, QByteArray body,
                        QByteArray contentType, Sessions sessions = Sessions::Resumable);
    ~ResumingHttpsServer();
    ResumingHttpsServer(const ResumingHttpsServer &) = delete;
    ResumingHttpsServer &operator=(const ResumingHttpsServer &) = delete;

    [[nodiscard]] bool isListening() const { return m_listener >= 0; }
    // Why the server does not listen, when it does not.
    [[nodiscard]] const QString &error() const { return m_error; }
    // https://127.0.0.1:PORT
    [[nodiscard]] QString origin() const;

    // Connections whose answer was written since the last reset, and how many of them resumed a
    // session.
    [[nodiscard]] int answered() const { return m_answered; }
    [[nodiscard]] int resumed() const { return m_resumed; }
    void resetCounts();

private:
    [[nodiscard]] bool setUp(const TestIdentity &identity, Sessions sessions);
    void run();
    void serve(int connection);

    const QByteArray m_path;
    QByteArray m_answer;
    QByteArray m_notFound;
    SSL_CTX *m_context = nullptr;
    int m_listener = -1;
    // Written to end the serving thread's wait.
    int m_stop[2] = {-1, -1};
    quint16 m_port = 0;
    QString m_error;
    std::atomic<int> m_answered = 0;
    std::atomic<int> m_resumed = 0;
    std::thread m_thread;
};
