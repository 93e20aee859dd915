#include "net/transfer_exchange.h"

#include "net/transfer_thread.h"

namespace quelmora {

TransferExchange::TransferExchange(TransferThread &transfers, TransferRequest request,
                                   std::chrono::milliseconds timeLimit)
    : NetworkExchange(timeLimit)
    , m_transfers(&transfers)
    , m_id(transfers.start(this, std::move(request)))
{}

TransferExchange::~TransferExchange()
{
    if (!isSettled())
        abandon();
}

void TransferExchange::abandon()
{
    if (m_transfers)
        m_transfers->abort(m_id);
}

} // namespace quelmora
