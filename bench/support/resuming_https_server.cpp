/*
 * Serves prebuilt HTTP answers over TLS from one thread and counts the connections that resumed a
 * session. The constructor builds both answers and calls setUp for the TLS context, the stop pipe
 * and the listening socket; the thread starts only when all of that worked. run waits for a
 * connection or for a byte in the pipe, and gives each connection to serve. The destructor writes
 * that byte, joins the thread and only then releases what the thread was using. The counters are
 * atomic because the thread raises them while the owner reads them.
 */
#include "resuming_https_server.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <csignal>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Requests larger than this are not read on.
constexpr qsizetype headLimit = 64 * 1024;

// Takes the oldest entry of OpenSSL's error queue, which is kept per thread, so it has to be
// called on the thread where the failure happened.
QString openSslError(const char *what)
{
    const unsigned long code = ERR_get_error();
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(what) + u": "_s + QString::fromLatin1(text);
}

struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};

std::unique_ptr<BIO, BioFree> memoryBio(const QByteArray &pem)
{
    return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(pem.constData(), int(pem.size())));
}

// Content-Length is the body's size in bytes, 9 for "not found". Connection: close announces that
// no second answer follows, which is why serve reads a single request.
QByteArray answerOf(int status, const QByteArray &reason, const QByteArray &body,
                    const QByteArray &contentType)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

ResumingHttpsServer::ResumingHttpsServer(const TestIdentity &identity, QByteArray path,
                                         QByteArray body, QByteArray contentType, Sessions sessions)
    : m_path(std::move(path))
    , m_answer(answerOf(200, "OK", body, contentType))
    , m_notFound(answerOf(404, "Not Found", "not found", "text/plain"))
{
    // A client that closes its end first must not end the benchmark with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (!setUp(identity, sessions)) {
        // setUp can fail after making the socket, for example in bind. The listener goes back to
        // -1 because isListening reads the state from it; the pipe and the context are left to the
        // destructor.
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
        return;
    }
    // Started last, since run and serve read the members that setUp fills.
    m_thread = std::thread([this] { run(); });
}

ResumingHttpsServer::~ResumingHttpsServer()
{
    if (m_thread.joinable()) {
        // run waits in poll with no time limit, so a byte in the pipe is what wakes it. A
        // connection being served is finished before the thread sees the byte.
        const char stop = 's';
        (void)!::write(m_stop[1], &stop, 1);
        m_thread.join();
    }
    // Closed only after the join, so the thread cannot poll a descriptor number that has been
    // given to something else. Those never opened are still -1.
    for (const int fd : {m_listener, m_stop[0], m_stop[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    SSL_CTX_free(m_context);
}

bool ResumingHttpsServer::setUp(const TestIdentity &identity, Sessions sessions)
{
    m_context = SSL_CTX_new(TLS_server_method());
    if (!m_context) {
        m_error = openSslError("SSL_CTX_new");
        return false;
    }
    const auto certificateBio = memoryBio(identity.certificate.toPem());
    X509 *certificate = PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr);
    const auto keyBio = memoryBio(identity.key.toPem());
    EVP_PKEY *key = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr);
    const bool identified = certificate && key && SSL_CTX_use_certificate(m_context, certificate) &&
                            SSL_CTX_use_PrivateKey(m_context, key);
    // The context holds its own references by now, so these are released on success and on failure
    // alike; both functions accept null.
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!identified) {
        m_error = openSslError("the server's certificate or key");
        return false;
    }
    // TLS 1.3 tickets are stopped by the count of 0, those of earlier versions by the option, and
    // resumption by session id by turning the cache off.
    if (sessions == Sessions::None) {
        SSL_CTX_set_num_tickets(m_context, 0);
        SSL_CTX_set_options(m_context, SSL_OP_NO_TICKET);
        SSL_CTX_set_session_cache_mode(m_context, SSL_SESS_CACHE_OFF);
    }

    if (::pipe(m_stop) != 0) {
        m_error = u"no pipe to stop the server"_s;
        return false;
    }
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system choose a free one; getsockname then writes the
    // chosen port into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        m_error = u"the server cannot listen on 127.0.0.1"_s;
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

QString ResumingHttpsServer::origin() const
{
    return u"https://127.0.0.1:%1"_s.arg(m_port);
}

void ResumingHttpsServer::resetCounts()
{
    m_answered = 0;
    m_resumed = 0;
}

void ResumingHttpsServer::run()
{
    for (;;) {
        pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0)
            continue;
        // The pipe is looked at before the listener, so a stop wins over connections still waiting
        // to be accepted.
        if (waits[1].revents != 0)
            return;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serve(connection);
        ::close(connection);
    }
}

void ResumingHttpsServer::serve(int connection)
{
    // The answer goes in one write; no wait for the client's acknowledgement of the head.
    const int noDelay = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    SSL *tls = SSL_new(m_context);
    SSL_set_fd(tls, connection);
    // A connection whose handshake fails is dropped and changes neither counter.
    if (SSL_accept(tls) != 1) {
        SSL_free(tls);
        return;
    }
    QByteArray head;
    char buffer[4096];
    // The head may come in several pieces, so they are joined until the blank line that ends it.
    // The size is checked before each read, so at most 65535 + 4096 bytes are kept. A client that
    // closes before the blank line gets no answer.
    while (!head.contains("\r\n\r\n") && head.size() < headLimit) {
        const int read = SSL_read(tls, buffer, int(sizeof buffer));
        if (read <= 0)
            break;
        head.append(buffer, read);
    }
    if (head.contains("\r\n\r\n")) {
        // "GET /path HTTP/1.1"
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        // The target must equal the path exactly: a query string after it gives the 404. The
        // method is not looked at.
        const bool known = requestLine.size() == 3 && requestLine.at(1) == m_path;
        const QByteArray &answer = known ? m_answer : m_notFound;
        // A 404 counts as answered too. m_resumed goes up before m_answered, so whoever sees the
        // connection in the second count finds it in the first as well.
        if (SSL_write(tls, answer.constData(), int(answer.size())) == int(answer.size())) {
            if (SSL_session_reused(tls))
                ++m_resumed;
            ++m_answered;
        }
        // Sends TLS's closing message, which tells the client that the answer was not cut short;
        // the client's own is not waited for.
        SSL_shutdown(tls);
    }
    SSL_free(tls);
}
