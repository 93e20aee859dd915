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

// Waits for one reply under a total time limit and turns it into an answer or a failure.
// It settles exactly once: on the reply's end, on the time limit, or when the reply is destroyed
// (its manager went away). At the time limit the reply is aborted and released, which closes its
// connection: a peer that accepts and then stalls must not hold one of the few connections the
// network stack opens per host.
class HttpExchange : public QObject
{
    Q_OBJECT

public:
    HttpExchange(QNetworkReply *reply, std::chrono::milliseconds timeLimit);

    [[nodiscard]] bool isSettled() const { return m_result.has_value(); }
    // Only valid once settled.
    [[nodiscard]] Result<HttpAnswer> result() const;

Q_SIGNALS:
    void settled();

private:
    void onReplyFinished();
    void onTimeLimit();
    void abandonReply();
    void settle(Result<HttpAnswer> result);
    [[nodiscard]] Result<HttpAnswer> readReply() const;
    [[nodiscard]] RequestFailure connectionFailure() const;

    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    std::chrono::milliseconds m_timeLimit;
    QList<QSslError> m_sslErrors;
    std::optional<Result<HttpAnswer>> m_result;
};

} // namespace quelmora
