#pragma once

#include "net/http_answer.h"
#include "net/result.h"
#include "net/socket_transfer.h"
#include "net/tls_sessions.h"

#include <QHash>
#include <QObject>

#include <functional>

namespace quelmora {

// The transfers of one client and the TLS sessions they keep, on the connection thread, where
// every call must be made. Each outcome goes to the report function, from this thread.
class ConnectionWorker : public QObject
{
public:
    using Report = std::function<void(quint64 id, Result<HttpAnswer> result)>;

    explicit ConnectionWorker(Report report);
    // The transfers go first: they use the sessions.
    ~ConnectionWorker() override;

    void start(quint64 id, TransferRequest request);
    // Ends a transfer without an outcome; one already ended is let be.
    void abort(quint64 id);
    // Sessions proven under other trust are not offered again, nor kept from transfers started
    // under it.
    void startTrustGeneration(quint64 trustGeneration)
    {
        m_sessions.startTrustGeneration(trustGeneration);
    }

private:
    Report m_report;
    TlsSessions m_sessions;
    QHash<quint64, SocketTransfer *> m_transfers;
};

} // namespace quelmora
