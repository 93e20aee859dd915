#include "net/connection_thread.h"

#include "net/connection_worker.h"
#include "net/socket_exchange.h"

using namespace Qt::StringLiterals;

namespace quelmora {

ConnectionThread::ConnectionThread(QObject *parent)
    : QObject(parent)
{
    m_worker = new ConnectionWorker([this](quint64 id, Result<HttpAnswer> result) {
        // From the connection thread; this object outlives the worker (see the destructor).
        QMetaObject::invokeMethod(this, [this, id, result] { onFinished(id, result); });
    });
    m_worker->moveToThread(&m_thread);
    // The worker, its transfers and their sockets are deleted on their thread as it ends.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(u"connections"_s);
    m_thread.start();
}

ConnectionThread::~ConnectionThread()
{
    const auto running = std::exchange(m_exchanges, {});
    m_thread.quit();
    m_thread.wait();
    m_worker = nullptr;
    for (const QPointer<SocketExchange> &exchange : running) {
        if (exchange)
            exchange->complete(RequestFailure::connectionFailure(u"request cancelled"_s));
    }
}

quint64 ConnectionThread::start(SocketExchange *exchange, TransferRequest request)
{
    const quint64 id = ++m_nextId;
    m_exchanges.insert(id, exchange);
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, id, request = std::move(request)] {
        worker->start(id, request);
    });
    return id;
}

void ConnectionThread::abort(quint64 id)
{
    if (!m_exchanges.remove(id) || !m_worker)
        return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, id] { worker->abort(id); });
}

void ConnectionThread::startTrustGeneration(quint64 trustGeneration)
{
    if (!m_worker)
        return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, trustGeneration] {
        worker->startTrustGeneration(trustGeneration);
    });
}

void ConnectionThread::onFinished(quint64 id, Result<HttpAnswer> result)
{
    const QPointer<SocketExchange> exchange = m_exchanges.take(id);
    if (exchange)
        exchange->complete(std::move(result));
}

} // namespace quelmora
