#pragma once

#include "net/http_answer.h"
#include "net/request_priority.h"
#include "net/result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <memory>
#include <utility>

namespace quelmora {

class DesktopProxy;
class QueuedRequest;
class RequestQueue;
class TlsTrust;
class TransferThread;
struct TransferRequest;

// The one place where requests are built and replies are read. Every request gets a total time
// limit, a limit on the size of its answer's body (the caller's, as only it knows what the
// answer holds), at most 5 redirects, no cookies, its own connection and verified certificates.
// Any number of requests may be asked for; each completes on its own. Per host, the client's
// own queue hands at most six to the network at once, by priority, and the time limit of each
// starts when it is handed over.
//
// Requests run on libcurl, on a thread of the client's own: each host's TLS session is kept and
// offered again, so that the server may skip the full handshake; the addresses of a name are
// raced (IPv6 and IPv4); the desktop's proxy, or else the environment's, is used (the desktop's
// answer for a host is kept for a few seconds).
class HttpClient : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    static constexpr std::chrono::milliseconds defaultTimeLimit{15000};
    static constexpr int maximumRedirects = 5;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Limit for the complete answer, measured from the moment the request is handed to the
    // network (time spent waiting in the client's queue does not count).
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    [[nodiscard]] std::chrono::milliseconds timeLimit() const { return m_timeLimit; }

    // CAs trusted in addition to the system's, for private deployments.
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates);

    // An answer whose body would pass bodyLimit bytes is cut off as soon as it does, and is a
    // format failure.
    // A poll asked for while the same poll (same URL and headers) still waits in the queue
    // replaces it: the one request goes out once, for the newer asker, and the older asker
    // gets a Replaced failure when it settles.
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>>
    get(const QUrl &url, qint64 bodyLimit, const Headers &headers = {},
        RequestPriority priority = RequestPriority::Interactive);
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>>
    post(const QUrl &url, qint64 bodyLimit, const Headers &headers, const QByteArray &body);
    // Posts text encoded in UTF-8. A Content-Type that names no charset gets "; charset=utf-8"
    // appended, so that the peer knows how the text is encoded.
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>> postText(const QUrl &url, qint64 bodyLimit,
                                                           Headers headers, const QString &text);

    // The queue in front of the network, for those who watch it (tests, benchmarks).
    [[nodiscard]] const RequestQueue &queue() const { return *m_queue; }
    // The scheme, host and port of a URL, as the queue keeps its requests.
    [[nodiscard]] static QString hostOf(const QUrl &url);

private:
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>>
    enqueue(const QUrl &url, RequestPriority priority, QByteArray sameAs, TransferRequest request);
    [[nodiscard]] static QCoro::Task<Result<HttpAnswer>>
    awaitRequest(std::shared_ptr<QueuedRequest> request, quint64 waiter);

    TransferThread *m_transfers;
    // Not a child: destroyed in the destructor's body, before the transfer thread, so that a
    // request that never reached the network ends as cancelled and none is handed to a thread
    // that is ending.
    std::unique_ptr<RequestQueue> m_queue;
    // The trusted CAs and the TLS sessions proven under them.
    std::shared_ptr<const TlsTrust> m_trust;
    // The desktop's proxy for each host, asked again every few seconds.
    std::unique_ptr<DesktopProxy> m_proxy;
    std::chrono::milliseconds m_timeLimit = defaultTimeLimit;
};

} // namespace quelmora
