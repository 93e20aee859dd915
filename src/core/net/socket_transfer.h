#pragma once

#include "net/http_answer.h"
#include "net/http_response_reader.h"
#include "net/result.h"
#include "net/tls_sessions.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QSslSocket;

namespace quelmora {

// What a GET over the client's own connections needs to know.
struct TransferRequest
{
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    qint64 bodyLimit = 0;
    // Verifying, with the extra CAs; each connection offers the host's kept TLS session in it.
    QSslConfiguration sslConfiguration;
    // Which setting of the trusted CAs the configuration holds: sessions are kept and offered
    // only under the newest.
    quint64 trustGeneration = 0;
};

// One GET, each hop of its redirects over a connection of its own that it opens and closes
// itself, so that it can offer the TLS session kept for the host and keep the one it is given.
// Redirects are followed up to the client's limit, never from https to http. Lives on the
// connection thread; reports its outcome once, through the function it is given.
class SocketTransfer : public QObject
{
    Q_OBJECT

public:
    using Report = std::function<void(Result<HttpAnswer>)>;

    static constexpr int maximumRedirects = 5;
    static constexpr qint64 readBufferSize = 256 * 1024;

    SocketTransfer(TransferRequest request, TlsSessions &sessions, Report report,
                   QObject *parent = nullptr);
    ~SocketTransfer() override;

    void start();
    // Closes the connection; nothing is reported.
    void abort();

private:
    void connectTo(const QUrl &url);
    void writeRequest();
    void readAvailable();
    void onDisconnected();
    void onSocketError();
    void onReaderState(HttpResponseReader::State state);
    // The next hop, when the answer is a redirect to follow; a failure when it is one not to.
    [[nodiscard]] std::optional<Result<QUrl>> redirectTarget(const HttpAnswer &answer) const;
    void keepSession();
    void closeSocket();
    void finish(Result<HttpAnswer> result);

    TransferRequest m_request;
    TlsSessions &m_sessions;
    Report m_report;
    QUrl m_url;
    int m_redirects = 0;
    QSslSocket *m_socket = nullptr;
    std::optional<HttpResponseReader> m_reader;
    QList<QSslError> m_sslErrors;
    bool m_finished = false;
};

} // namespace quelmora
