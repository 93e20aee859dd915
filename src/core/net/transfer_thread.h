#pragma once

#include "net/http_answer.h"
#include "net/result.h"
#include "net/transfer_request.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quelmora {

class CurlTransfer;
class TransferExchange;

// The thread on which a client's transfers run, on one libcurl multi handle, so that name
// lookups, TLS handshakes and reading answers cost the client's thread nothing; only each
// outcome comes back to it. Used from the thread that made it.
class TransferThread : public QObject
{
    Q_OBJECT

public:
    explicit TransferThread(QObject *parent = nullptr);
    // Every exchange still running ends as a cancelled request.
    ~TransferThread() override;

    // Runs the request; its outcome settles the exchange, if that still exists. Returns the
    // transfer's number.
    quint64 start(TransferExchange *exchange, TransferRequest request);
    // Ends the transfer, closing its connection, without an outcome.
    void abort(quint64 id);

private:
    struct Command
    {
        quint64 id = 0;
        // A request to start; none to abort.
        std::optional<TransferRequest> request;
    };

    void post(Command command);
    void onFinished(quint64 id, const Result<HttpAnswer> &result);

    // On the transfer thread.
    void run();
    [[nodiscard]] bool runCommands();
    void startTransfer(quint64 id, TransferRequest request);
    void endTransfer(quint64 id);
    void readFinished();
    void report(quint64 id, Result<HttpAnswer> result);

    CURLM *m_multi;
    std::mutex m_mutex;
    std::vector<Command> m_commands;                                        // guarded by m_mutex
    bool m_stopping = false;                                                // guarded by m_mutex
    std::unordered_map<quint64, std::unique_ptr<CurlTransfer>> m_transfers; // transfer thread's
    QHash<quint64, QPointer<TransferExchange>> m_exchanges;                 // client thread's
    quint64 m_nextId = 0;
    std::thread m_thread;
};

} // namespace quelmora
