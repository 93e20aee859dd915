#include "test_https_server.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

bool hasHeader(const ScriptedResponse &response, QByteArrayView name)
{
    return std::any_of(response.headers.cbegin(), response.headers.cend(), [&](const auto &h) {
        return h.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// How much of an endless body the server keeps queued on a socket at most.
constexpr qint64 endlessWindow = 256 * 1024;

QByteArray asChunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

QByteArray bodyPiece(const ScriptedResponse &response, int piece)
{
    const qsizetype pieces = std::max(1, response.bodyPieces);
    const qsizetype size = (response.body.size() + pieces - 1) / pieces;
    const QByteArray data = response.body.mid(piece * size, size);
    // An empty chunk would end the body early.
    if (response.chunked && !data.isEmpty())
        return asChunk(data);
    return response.chunked ? QByteArray() : data;
}

} // namespace

TestHttpsServer::TestHttpsServer(const TestIdentity &identity, QObject *parent)
    : QObject(parent)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setAllowedNextProtocols({"h2", "http/1.1"});
    m_server.setSslConfiguration(configuration);
    connect(&m_server, &QSslServer::startedEncryptionHandshake, this,
            [this] { ++m_connectionCount; });
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this,
            &TestHttpsServer::acceptPending);
}

TestHttpsServer::~TestHttpsServer()
{
    // Closing a socket reports its disconnection, which must not reach this half-destroyed
    // object.
    const auto sockets = m_connections.keys();
    for (QSslSocket *socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
    m_server.close();
}

bool TestHttpsServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpsServer::port() const
{
    return m_server.serverPort();
}

QString TestHttpsServer::origin(Host host) const
{
    const QString name = host == Host::Address ? u"127.0.0.1"_s : u"localhost"_s;
    return u"https://%1:%2"_s.arg(name).arg(port());
}

QUrl TestHttpsServer::url(const QString &path, Host host) const
{
    return QUrl(origin(host) + path);
}

void TestHttpsServer::setRoute(const QByteArray &path, const ScriptedResponse &response)
{
    setRoute(path, [response](const RecordedRequest &) { return response; });
}

void TestHttpsServer::setRoute(const QByteArray &path, Handler handler)
{
    m_routes.insert(path, std::move(handler));
}

void TestHttpsServer::acceptPending()
{
    while (m_server.hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection());
        if (!socket)
            continue;
        m_protocols.append(socket->sslConfiguration().nextNegotiatedProtocol());
        m_connections.insert(socket, Connection{int(m_protocols.size()), {}, false});
        connect(socket, &QIODevice::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
        readFrom(socket);
    }
}

void TestHttpsServer::readFrom(QSslSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    found->buffer += socket->readAll();
    if (found->answering)
        return;
    if (auto request = takeRequest(*found)) {
        found->answering = true;
        m_requests.append(*request);
        Q_EMIT requestReceived(int(m_requests.size() - 1));
        answer(socket, *request);
    }
}

std::optional<RecordedRequest> TestHttpsServer::takeRequest(Connection &connection)
{
    const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.version = requestLine.value(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].chopped(lines[i].endsWith('\r') ? 1 : 0);
        const qsizetype colon = line.indexOf(':');
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    const qsizetype length = request.header("Content-Length").value_or("0").toLongLong();
    const qsizetype bodyStart = headEnd + 4;
    if (connection.buffer.size() < bodyStart + length)
        return std::nullopt;
    request.body = connection.buffer.mid(bodyStart, length);
    request.connection = connection.index;
    connection.buffer.remove(0, bodyStart + length);
    return request;
}

void TestHttpsServer::answer(QSslSocket *socket, const RecordedRequest &request)
{
    const auto route = m_routes.constFind(request.path());
    const ScriptedResponse response =
        route != m_routes.cend() ? (*route)(request)
                                 : ScriptedResponse::withBody("no route", "text/plain", 404);
    const bool close = request.header("Connection").value_or(QByteArray()).toLower() == "close";
    if (response.neverAnswer)
        return;
    if (response.holdUntilReleased) {
        m_held.append({socket, response, close});
        return;
    }
    deliverAfterDelay(socket, response, close);
}

void TestHttpsServer::deliverAfterDelay(QSslSocket *socket, const ScriptedResponse &response,
                                        bool close)
{
    if (response.delay.count() <= 0) {
        deliver(socket, response, close);
        return;
    }
    QTimer::singleShot(response.delay, socket,
                       [this, socket, response, close] { deliver(socket, response, close); });
}

int TestHttpsServer::heldCount() const
{
    return int(std::count_if(m_held.cbegin(), m_held.cend(), [this](const HeldAnswer &held) {
        return held.socket && m_connections.contains(held.socket);
    }));
}

void TestHttpsServer::forgetRecorded()
{
    m_requests = {};
    m_protocols = {};
}

void TestHttpsServer::releaseHeld()
{
    const QList<HeldAnswer> held = std::exchange(m_held, {});
    for (const HeldAnswer &answer : held) {
        if (answer.socket && m_connections.contains(answer.socket))
            deliverAfterDelay(answer.socket, answer.response, answer.close);
    }
}

void TestHttpsServer::deliver(QSslSocket *socket, const ScriptedResponse &response, bool close)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.chunked || response.endlessBody)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!hasHeader(response, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    socket->write(head + "\r\n");
    if (response.endlessBody)
        streamEndlessly(socket, response.body);
    else
        writeBody(socket, response, 0, close);
}

void TestHttpsServer::streamEndlessly(QSslSocket *socket, const QByteArray &piece)
{
    const QByteArray chunk = asChunk(piece);
    const auto refill = [this, socket, chunk, size = piece.size()] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() + socket->encryptedBytesToWrite() < endlessWindow) {
            socket->write(chunk);
            m_streamedBytes += size;
        }
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, refill);
    refill();
}

void TestHttpsServer::writeBody(QSslSocket *socket, const ScriptedResponse &response, int piece,
                                bool close)
{
    socket->write(bodyPiece(response, piece));
    if (piece + 1 >= std::max(1, response.bodyPieces)) {
        finishResponse(socket, response, close);
        return;
    }
    QTimer::singleShot(response.bodyInterval, socket, [this, socket, response, piece, close] {
        writeBody(socket, response, piece + 1, close);
    });
}

void TestHttpsServer::finishResponse(QSslSocket *socket, const ScriptedResponse &response,
                                     bool close)
{
    if (response.chunked)
        socket->write("0\r\n\r\n");
    if (close) {
        socket->disconnectFromHost();
        return;
    }
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    found->answering = false;
    // A request that arrived while this one was answered is still in the buffer.
    QTimer::singleShot(0, socket, [this, socket] { readFrom(socket); });
}
