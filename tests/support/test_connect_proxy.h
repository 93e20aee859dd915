#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// An HTTP proxy on 127.0.0.1 for tests that takes CONNECT requests only. It records the target
// of each and, unless it refuses them all, tunnels the connection to that port on 127.0.0.1
// whatever the host name: names need no DNS, so any name reaches the test server.
class TestConnectProxy : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Tunnel, Refuse };

    explicit TestConnectProxy(Mode mode = Mode::Tunnel, QObject *parent = nullptr);

    [[nodiscard]] bool listen();
    // "http://127.0.0.1:port", as https_proxy takes it.
    [[nodiscard]] QByteArray url() const;
    // The target of every CONNECT so far ("host:port"), in order.
    [[nodiscard]] const QByteArrayList &targets() const { return m_targets; }

private:
    void acceptPending();
    void readRequest(QTcpSocket *client);
    void tunnel(QTcpSocket *client, quint16 port, const QByteArray &early);

    Mode m_mode;
    QTcpServer m_server;
    QByteArrayList m_targets;
    // What each client has sent of its request so far.
    QHash<QTcpSocket *, QByteArray> m_heads;
};
