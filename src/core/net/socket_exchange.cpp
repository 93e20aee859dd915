/*
 * Starts its transfer through the connection thread on construction and keeps the returned id, by
 * which abandon() can abort it.
 */
#include "net/socket_exchange.h"

#include "net/connection_thread.h"

namespace quelmora {

SocketExchange::SocketExchange(ConnectionThread &connections, TransferRequest request,
                               std::chrono::milliseconds timeLimit)
    : NetworkExchange(timeLimit)
    , m_connections(&connections)
    , m_id(connections.start(this, std::move(request)))
{}

SocketExchange::~SocketExchange()
{
    if (!isSettled())
        abandon();
}

void SocketExchange::abandon()
{
    // Null once the ConnectionThread object has been destroyed.
    if (m_connections)
        m_connections->abort(m_id);
}

} // namespace quelmora
