#pragma once

#include "recorded_request.h"
#include "scripted_response.h"
#include "test_certificates.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QUrl>

#include <functional>

class QSslSocket;

// An HTTPS/1.1 server on 127.0.0.1 for tests. Paths are routed to scripted responses or
// handler functions (anything else gets 404), every request is recorded as received, and
// connections are counted. Connections are kept alive unless the request says
// "Connection: close". ALPN offers h2 as well, so a client that negotiates HTTP/2 is noticed.
class TestHttpsServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;
    // The two names of the server in URLs, for redirects that change host.
    enum class Host { Address, Name };

    explicit TestHttpsServer(const TestIdentity &identity, QObject *parent = nullptr);
    ~TestHttpsServer() override;

    // Listens on 127.0.0.1 on a free port.
    [[nodiscard]] bool listen();
    [[nodiscard]] quint16 port() const;
    // "https://127.0.0.1:port" or "https://localhost:port".
    [[nodiscard]] QString origin(Host host = Host::Address) const;
    [[nodiscard]] QUrl url(const QString &path, Host host = Host::Address) const;

    // Routes by exact path (the target without its query), whatever the method.
    void setRoute(const QByteArray &path, const ScriptedResponse &response);
    void setRoute(const QByteArray &path, Handler handler);

    [[nodiscard]] const QList<RecordedRequest> &requests() const { return m_requests; }
    // Connections whose TLS handshake began, successful or not.
    [[nodiscard]] int connectionCount() const { return m_connectionCount; }
    // Established connections the client has not closed yet.
    [[nodiscard]] int openConnectionCount() const { return int(m_connections.size()); }
    // The ALPN protocol of each established connection ("" when none was negotiated).
    [[nodiscard]] const QList<QByteArray> &negotiatedProtocols() const { return m_protocols; }

    // Body bytes written so far by answers with ScriptedResponse::endlessBody.
    [[nodiscard]] qint64 streamedBytes() const { return m_streamedBytes; }

    // Answers held by ScriptedResponse::holdUntilReleased, waiting on connections still open.
    [[nodiscard]] int heldCount() const;
    // Answers every held request now (after its delay, if any).
    void releaseHeld();
    // Drops the requests and protocols recorded so far, for a long run that does not look at
    // them and must not grow with them.
    void forgetRecorded();

Q_SIGNALS:
    void requestReceived(int index);

private:
    struct Connection
    {
        int index = 0;
        QByteArray buffer;
        bool answering = false;
    };

    struct HeldAnswer
    {
        QPointer<QSslSocket> socket;
        ScriptedResponse response;
        bool close = false;
    };

    void acceptPending();
    void readFrom(QSslSocket *socket);
    // Takes one complete request off the connection's buffer, if there is one.
    [[nodiscard]] std::optional<RecordedRequest> takeRequest(Connection &connection);
    void answer(QSslSocket *socket, const RecordedRequest &request);
    void deliverAfterDelay(QSslSocket *socket, const ScriptedResponse &response, bool close);
    void deliver(QSslSocket *socket, const ScriptedResponse &response, bool close);
    void writeBody(QSslSocket *socket, const ScriptedResponse &response, int piece, bool close);
    void finishResponse(QSslSocket *socket, const ScriptedResponse &response, bool close);
    // Keeps a bounded amount of the endless body queued on the socket until it closes.
    void streamEndlessly(QSslSocket *socket, const QByteArray &piece);

    QSslServer m_server;
    QHash<QByteArray, Handler> m_routes;
    QHash<QSslSocket *, Connection> m_connections;
    QList<RecordedRequest> m_requests;
    QList<QByteArray> m_protocols;
    QList<HeldAnswer> m_held;
    int m_connectionCount = 0;
    qint64 m_streamedBytes = 0;
};
