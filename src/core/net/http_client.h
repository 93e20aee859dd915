#pragma once

#include "net/http_answer.h"
#include "net/result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <utility>

class QNetworkReply;
class QNetworkRequest;

namespace quelmora {

class NetworkManagerRotation;

// The one place where requests are built and replies are read. Every request gets a total time
// limit, a limit on the size of its answer's body (the caller's, as only it knows what the
// answer holds), at most 5 redirects, no cookies, its own connection and verified certificates.
// Any number of requests may be in flight; each completes on its own.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    static constexpr std::chrono::milliseconds defaultTimeLimit{15000};
    static constexpr int maximumRedirects = 5;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Limit for the complete answer, measured from the start of each request.
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    [[nodiscard]] std::chrono::milliseconds timeLimit() const { return m_timeLimit; }

    // CAs trusted in addition to the system's, for private deployments.
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates);

    // An answer whose body would pass bodyLimit bytes is cut off as soon as it does, and is a
    // format failure.
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>> get(const QUrl &url, qint64 bodyLimit,
                                                      const Headers &headers = {});
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>>
    post(const QUrl &url, qint64 bodyLimit, const Headers &headers, const QByteArray &body);
    // Posts text encoded in UTF-8. A Content-Type that names no charset gets "; charset=utf-8"
    // appended, so that the peer knows how the text is encoded.
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>> postText(const QUrl &url, qint64 bodyLimit,
                                                           Headers headers, const QString &text);

private:
    [[nodiscard]] QNetworkRequest buildRequest(const QUrl &url, const Headers &headers) const;
    [[nodiscard]] static QCoro::Task<Result<HttpAnswer>>
    awaitReply(QNetworkReply *reply, std::chrono::milliseconds timeLimit, qint64 bodyLimit);

    NetworkManagerRotation *m_managers;
    QSslConfiguration m_sslConfiguration;
    std::chrono::milliseconds m_timeLimit = defaultTimeLimit;
};

} // namespace quelmora
