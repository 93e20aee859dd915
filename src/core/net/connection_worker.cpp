#include "net/connection_worker.h"

namespace quelmora {

ConnectionWorker::ConnectionWorker(Report report)
    : m_report(std::move(report))
{}

ConnectionWorker::~ConnectionWorker()
{
    qDeleteAll(findChildren<SocketTransfer *>(Qt::FindDirectChildrenOnly));
}

void ConnectionWorker::start(quint64 id, TransferRequest request)
{
    auto report = [this, id](Result<HttpAnswer> result) {
        if (SocketTransfer *transfer = m_transfers.take(id))
            transfer->deleteLater();
        m_report(id, std::move(result));
    };
    auto *transfer = new SocketTransfer(std::move(request), m_sessions, std::move(report), this);
    m_transfers.insert(id, transfer);
    transfer->start();
}

void ConnectionWorker::abort(quint64 id)
{
    SocketTransfer *transfer = m_transfers.take(id);
    if (!transfer)
        return;
    transfer->abort();
    transfer->deleteLater();
}

} // namespace quelmora
