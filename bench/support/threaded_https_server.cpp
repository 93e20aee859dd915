#include "threaded_https_server.h"

#include "backend_endpoints.h"

using namespace Qt::StringLiterals;

ThreadedHttpsServer::ThreadedHttpsServer(const TestIdentity &identity, const Step &routes)
{
    m_thread.setObjectName(u"https-server"_s);
    m_thread.start();
    m_anchor = new QObject;
    m_anchor->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_anchor,
        [&] {
            // Made here, so that its sockets belong to this thread.
            m_server = new TestHttpsServer(identity);
            routes(*m_server);
            m_listening = m_server->listen();
            m_endpoints = backendEndpointsAt(*m_server);
        },
        Qt::BlockingQueuedConnection);
}

ThreadedHttpsServer::~ThreadedHttpsServer()
{
    QMetaObject::invokeMethod(
        m_anchor,
        [this] {
            delete m_server;
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_anchor;
}

void ThreadedHttpsServer::run(const Step &step)
{
    QMetaObject::invokeMethod(
        m_anchor, [&] { step(*m_server); }, Qt::BlockingQueuedConnection);
}
