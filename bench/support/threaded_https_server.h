#pragma once

#include "net/endpoint_settings.h"
#include "test_https_server.h"

#include <QThread>

#include <functional>

// The test HTTPS server on a thread of its own. A benchmark's client then waits on its own
// event loop while the server answers, and the server's work (its TLS handshakes, its writes)
// is not counted as the client thread's.
class ThreadedHttpsServer
{
public:
    using Step = std::function<void(TestHttpsServer &)>;

    // Makes the server on its thread, lets routes set its routes there, and listens on
    // 127.0.0.1.
    ThreadedHttpsServer(const TestIdentity &identity, const Step &routes);
    // Closes the server on its thread, then ends the thread.
    ~ThreadedHttpsServer();
    ThreadedHttpsServer(const ThreadedHttpsServer &) = delete;
    ThreadedHttpsServer &operator=(const ThreadedHttpsServer &) = delete;

    [[nodiscard]] bool isListening() const { return m_listening; }
    // The program's endpoint settings aimed at the server, its CA trusted.
    [[nodiscard]] const quelmora::EndpointSettings &endpoints() const { return m_endpoints; }

    // Runs step on the server's thread and waits for it.
    void run(const Step &step);

private:
    QThread m_thread;
    // Lives on m_thread: the receiver of the steps run there.
    QObject *m_anchor = nullptr;
    TestHttpsServer *m_server = nullptr;
    bool m_listening = false;
    quelmora::EndpointSettings m_endpoints;
};
