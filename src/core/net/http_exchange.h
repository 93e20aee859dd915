#pragma once

#include "net/http_answer.h"
#include "net/result.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QTimer>

#include <chrono>
#include <optional>

namespace quelmora {

// Waits for one reply under a total time limit and a limit on its body, and turns it into an
// answer or a failure. It settles exactly once: on the reply's end, on the time limit, when the
// body passes its limit, or when the reply is destroyed (its manager went away). At either limit
// the reply is aborted and released, which closes its connection: a peer that accepts and then
// stalls must not hold one of the few connections the network stack opens per host, and one
// that streams without end must not fill the memory.
class HttpExchange : public QObject
{
    Q_OBJECT

public:
    // The body is read as it arrives, at most this much at a time from the network stack.
    static constexpr qint64 readBufferSize = 256 * 1024;

    HttpExchange(QNetworkReply *reply, std::chrono::milliseconds timeLimit, qint64 bodyLimit);

    [[nodiscard]] bool isSettled() const { return m_result.has_value(); }
    // Only valid once settled.
    [[nodiscard]] Result<HttpAnswer> result() const;

Q_SIGNALS:
    void settled();

private:
    void onReplyFinished();
    void onTimeLimit();
    void onMetaData();
    // Moves what has arrived of the body out of the reply, unless that passes the limit.
    void takeBody();
    void failOverLimit();
    void abandonReply();
    void settle(Result<HttpAnswer> result);
    [[nodiscard]] Result<HttpAnswer> readReply();
    [[nodiscard]] RequestFailure connectionFailure() const;

    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    std::chrono::milliseconds m_timeLimit;
    qint64 m_bodyLimit;
    QByteArray m_body;
    QList<QSslError> m_sslErrors;
    std::optional<Result<HttpAnswer>> m_result;
};

} // namespace quelmora
