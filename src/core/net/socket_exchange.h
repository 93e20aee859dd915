#pragma once

#include "net/network_exchange.h"
#include "net/socket_transfer.h"

#include <QPointer>

#include <chrono>

namespace quelmora {

class ConnectionThread;

// A GET on the client's own connections, waited for on the thread that asked for it under the
// total time limit, while the connection thread does the work.
class SocketExchange : public NetworkExchange
{
    Q_OBJECT

public:
    SocketExchange(ConnectionThread &connections, TransferRequest request,
                   std::chrono::milliseconds timeLimit);
    // An exchange released before its outcome ends its transfer.
    ~SocketExchange() override;

    // The outcome, from the connection thread.
    void complete(Result<HttpAnswer> result) { settle(std::move(result)); }

protected:
    void abandon() override;

private:
    QPointer<ConnectionThread> m_connections;
    quint64 m_id = 0;
};

} // namespace quelmora
