#pragma once

#include "net/network_exchange.h"

#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSslError>

#include <chrono>

namespace quelmora {

// One reply of the network stack under a total time limit and a limit on its body. Besides
// the answer, a failure and the time limit, it settles when the body passes its limit or when
// the reply is destroyed (its manager went away). At either limit the reply is aborted and
// released, which closes its connection: a peer that accepts and then stalls must not hold one
// of the few connections the network stack opens per host, and one that streams without end
// must not fill the memory.
class HttpExchange : public NetworkExchange
{
    Q_OBJECT

public:
    // The body is read as it arrives, at most this much at a time from the network stack.
    static constexpr qint64 readBufferSize = 256 * 1024;

    HttpExchange(QNetworkReply *reply, std::chrono::milliseconds timeLimit, qint64 bodyLimit);

protected:
    void abandon() override;

private:
    void onReplyFinished();
    void onMetaData();
    // Moves what has arrived of the body out of the reply, unless that passes the limit.
    void takeBody();
    void failOverLimit();
    [[nodiscard]] Result<HttpAnswer> readReply();
    [[nodiscard]] RequestFailure connectionFailure() const;

    QPointer<QNetworkReply> m_reply;
    qint64 m_bodyLimit;
    QByteArray m_body;
    QList<QSslError> m_sslErrors;
};

} // namespace quelmora
