#include "net/socket_transfer.h"

#include "net/content_decoding.h"

#include <QLocale>
#include <QSslSocket>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The Host header: the name (an IPv6 address in brackets) and the port when the URL gives one.
QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return host;
}

// An http or https URL with a host: nothing else is fetched.
bool isSupported(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

// The system's language first, then English, then any.
QByteArray systemAcceptLanguage()
{
    const QString locale = QLocale::system().name().replace(u'_', u'-');
    if (locale == u"C"_s)
        return "en,*";
    if (locale.startsWith(u"en-"_s))
        return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}

// Worked out once for the whole run.
const QByteArray &acceptLanguage()
{
    static const QByteArray language = systemAcceptLanguage();
    return language;
}

bool isSafeHeaderText(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n');
}

QByteArray requestHead(const QUrl &url, const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QByteArray target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // A URL without a path ("https://host?x=1") still asks for the root.
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader(url) + "\r\n";
    // What Qt's network stack sends, so that peers see what they saw before.
    head += "User-Agent: Mozilla/5.0\r\nAccept-Encoding: " + acceptedContentCodings.toByteArray() +
            "\r\nAccept-Language: " + acceptLanguage() + "\r\n";
    for (const auto &[name, value] : headers) {
        // A line break would end the header and start another the caller never wrote.
        if (isSafeHeaderText(name) && isSafeHeaderText(value))
            head += name + ": " + value + "\r\n";
    }
    // One connection per request: the peer closes it after the answer.
    head += "Connection: close\r\n\r\n";
    return head;
}

} // namespace

SocketTransfer::SocketTransfer(TransferRequest request, TlsSessions &sessions, Report report,
                               QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_sessions(sessions)
    , m_report(std::move(report))
{}

SocketTransfer::~SocketTransfer()
{
    closeSocket();
}

void SocketTransfer::start()
{
    if (!isSupported(m_request.url)) {
        finish(RequestFailure::connectionFailure(u"connection failed: unsupported URL "_s +
                                                 m_request.url.toDisplayString()));
        return;
    }
    connectTo(m_request.url);
}

void SocketTransfer::abort()
{
    m_finished = true;
    closeSocket();
}

void SocketTransfer::connectTo(const QUrl &url)
{
    closeSocket();
    m_url = url;
    m_reader.emplace(m_request.bodyLimit);
    m_sslErrors.clear();
    m_socket = new QSslSocket(this);
    // The socket reads ahead of the reader at most this much, so that a peer streaming without
    // end has written little more than the reader's limit when the reader stops it.
    m_socket->setReadBufferSize(readBufferSize);
    connect(m_socket, &QSslSocket::readyRead, this, &SocketTransfer::readAvailable);
    connect(m_socket, &QSslSocket::disconnected, this, &SocketTransfer::onDisconnected);
    connect(m_socket, &QSslSocket::errorOccurred, this, &SocketTransfer::onSocketError);
    connect(m_socket, &QSslSocket::sslErrors, this,
            [this](const QList<QSslError> &errors) { m_sslErrors = errors; });
    const quint16 port = quint16(url.port(url.scheme() == u"https"_s ? 443 : 80));
    if (url.scheme() == u"https"_s) {
        QSslConfiguration configuration = m_request.sslConfiguration;
        configuration.setSessionTicket(m_sessions.sessionFor(url, m_request.trustGeneration));
        m_socket->setSslConfiguration(configuration);
        connect(m_socket, &QSslSocket::encrypted, this, &SocketTransfer::writeRequest);
        // The name verified against the certificate is the URL's host.
        m_socket->connectToHostEncrypted(url.host(), port);
    } else {
        connect(m_socket, &QSslSocket::connected, this, &SocketTransfer::writeRequest);
        m_socket->connectToHost(url.host(), port);
    }
}

void SocketTransfer::writeRequest()
{
    m_socket->write(requestHead(m_url, m_request.headers));
}

void SocketTransfer::readAvailable()
{
    if (m_finished || !m_socket || !m_reader)
        return;
    const QByteArray bytes = m_socket->readAll();
    onReaderState(m_reader->read(bytes));
}

void SocketTransfer::onDisconnected()
{
    if (m_finished || !m_reader)
        return;
    // What came with the close is still to be read.
    if (m_socket && m_socket->bytesAvailable() > 0 &&
        m_reader->read(m_socket->readAll()) != HttpResponseReader::State::Reading) {
        onReaderState(m_reader->state());
        return;
    }
    onReaderState(m_reader->readEnd());
}

void SocketTransfer::onSocketError()
{
    if (m_finished || !m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    // The peer closing after its answer is how every answer ends; disconnected() reads it.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    if (error == QAbstractSocket::SslHandshakeFailedError) {
        QStringList reasons;
        for (const QSslError &sslError : std::as_const(m_sslErrors))
            reasons.append(sslError.errorString());
        const QString reason = reasons.isEmpty() ? m_socket->errorString() : reasons.join(u"; "_s);
        finish(RequestFailure::connectionFailure(u"TLS handshake failed: "_s + reason));
        return;
    }
    finish(RequestFailure::connectionFailure(u"connection failed: "_s + m_socket->errorString()));
}

void SocketTransfer::onReaderState(HttpResponseReader::State state)
{
    if (state == HttpResponseReader::State::Reading)
        return;
    if (state == HttpResponseReader::State::Failed) {
        finish(m_reader->failure());
        return;
    }
    keepSession();
    HttpAnswer answer = m_reader->takeAnswer();
    const std::optional<Result<QUrl>> next = redirectTarget(answer);
    if (!next) {
        Result<QByteArray> body = decodedBody(answer, m_request.bodyLimit);
        if (!body.isOk()) {
            finish(body.failure());
            return;
        }
        answer.body = std::move(body).value();
        finish(std::move(answer));
        return;
    }
    if (!next->isOk()) {
        finish(next->failure());
        return;
    }
    ++m_redirects;
    connectTo(next->value());
}

std::optional<Result<QUrl>> SocketTransfer::redirectTarget(const HttpAnswer &answer) const
{
    const std::optional<QByteArray> location = answer.header("Location");
    if (!isRedirect(answer.status) || !location)
        return std::nullopt;
    if (m_redirects >= maximumRedirects) {
        return RequestFailure::connectionFailure(
            u"too many redirects: more than %1"_s.arg(maximumRedirects));
    }
    const QUrl target = m_url.resolved(QUrl::fromEncoded(*location));
    const QString scheme = target.scheme();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != u"https"_s && scheme != u"http"_s)) {
        return RequestFailure::connectionFailure(
            u"connection failed: redirect to an invalid URL"_s);
    }
    // Never less safe than the hop before it.
    if (m_url.scheme() == u"https"_s && scheme == u"http"_s)
        return RequestFailure::connectionFailure(u"connection failed: insecure redirect"_s);
    return target;
}

void SocketTransfer::keepSession()
{
    // Only from a whole answer of a verified peer; kept under the host that gave it.
    if (m_socket && m_socket->isEncrypted())
        m_sessions.keep(m_url, m_socket->sslConfiguration().sessionTicket(),
                        m_request.trustGeneration);
}

void SocketTransfer::closeSocket()
{
    if (!m_socket)
        return;
    // Cut loose first: closing reports a disconnection, which is no outcome of ours.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void SocketTransfer::finish(Result<HttpAnswer> result)
{
    if (m_finished)
        return;
    m_finished = true;
    closeSocket();
    m_report(std::move(result));
}

} // namespace quelmora
