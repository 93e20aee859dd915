#include "test_connect_proxy.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

// Passes what arrives on one socket to the other, and closes it when the other closes.
void pipe(QTcpSocket *from, QTcpSocket *to)
{
    QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
    QObject::connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
}

} // namespace

TestConnectProxy::TestConnectProxy(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestConnectProxy::acceptPending);
}

bool TestConnectProxy::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

QByteArray TestConnectProxy::url() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort());
}

void TestConnectProxy::acceptPending()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QObject::destroyed, this, [this, client] { m_heads.remove(client); });
        connect(client, &QTcpSocket::readyRead, this, [this, client] { readRequest(client); });
    }
}

void TestConnectProxy::readRequest(QTcpSocket *client)
{
    QByteArray &buffer = m_heads[client];
    buffer += client->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    client->disconnect(this);
    const QByteArrayList requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const bool isConnect = requestLine.size() == 3 && requestLine.at(0) == "CONNECT";
    const QByteArray target = isConnect ? requestLine.at(1) : QByteArray();
    m_targets.append(target);
    bool validPort = false;
    const quint16 port = target.mid(target.lastIndexOf(':') + 1).toUShort(&validPort);
    if (m_mode == Mode::Refuse || !validPort) {
        client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    const QByteArray early = buffer.mid(end + 4);
    m_heads.remove(client);
    tunnel(client, port, early);
}

void TestConnectProxy::tunnel(QTcpSocket *client, quint16 port, const QByteArray &early)
{
    auto *server = new QTcpSocket(client);
    connect(server, &QTcpSocket::connected, client, [client, server, early] {
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!early.isEmpty())
            server->write(early);
        pipe(client, server);
        pipe(server, client);
        // What the client sent while the tunnel was being opened.
        if (client->bytesAvailable() > 0)
            server->write(client->readAll());
    });
    connect(server, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError) {
        if (client->state() == QAbstractSocket::ConnectedState)
            client->disconnectFromHost();
    });
    server->connectToHost(QHostAddress::LocalHost, port);
}
