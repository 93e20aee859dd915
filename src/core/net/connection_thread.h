#pragma once

#include "net/http_answer.h"
#include "net/result.h"
#include "net/socket_transfer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace quelmora {

class ConnectionWorker;
class SocketExchange;

// The thread on which a client's own connections run, so that TLS handshakes and reading
// answers cost the GUI thread nothing; only each outcome comes back to it. Used from the
// thread that made it.
class ConnectionThread : public QObject
{
    Q_OBJECT

public:
    explicit ConnectionThread(QObject *parent = nullptr);
    // Every exchange still running ends as a cancelled request.
    ~ConnectionThread() override;

    // Runs the request; its outcome settles the exchange, if that still exists. Returns the
    // transfer's number.
    quint64 start(SocketExchange *exchange, TransferRequest request);
    // Ends the transfer without an outcome.
    void abort(quint64 id);
    // Sessions are kept and offered only for transfers under this setting of the trusted CAs.
    void startTrustGeneration(quint64 trustGeneration);

private:
    void onFinished(quint64 id, Result<HttpAnswer> result);

    QThread m_thread;
    ConnectionWorker *m_worker = nullptr;
    QHash<quint64, QPointer<SocketExchange>> m_exchanges;
    quint64 m_nextId = 0;
};

} // namespace quelmora
