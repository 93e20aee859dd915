#pragma once

#include "net/network_exchange.h"
#include "net/transfer_request.h"

#include <QPointer>

#include <chrono>

namespace quelmora {

class TransferThread;

// A request on the transfer thread, waited for on the thread that asked for it under the total
// time limit, while the transfer thread does the work.
class TransferExchange : public NetworkExchange
{
    Q_OBJECT

public:
    TransferExchange(TransferThread &transfers, TransferRequest request,
                     std::chrono::milliseconds timeLimit);
    // An exchange released before its outcome ends its transfer.
    ~TransferExchange() override;

    // The outcome, from the transfer thread.
    void complete(Result<HttpAnswer> result) { settle(std::move(result)); }

protected:
    void abandon() override;

private:
    QPointer<TransferThread> m_transfers;
    quint64 m_id = 0;
};

} // namespace quelmora
