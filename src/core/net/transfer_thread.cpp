#include "net/transfer_thread.h"

#include "net/curl_transfer.h"
#include "net/transfer_exchange.h"

#include "logging/log_categories.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// Once per process, before the first handle.
void initialiseCurl()
{
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    Q_UNUSED(initialised);
}

// Long enough to cost nothing while idle; libcurl's own timers and wake-ups cut it short.
constexpr int idlePollMs = 10000;

} // namespace

TransferThread::TransferThread(QObject *parent)
    : QObject(parent)
{
    initialiseCurl();
    m_multi = curl_multi_init();
    m_thread = std::thread([this] { run(); });
}

TransferThread::~TransferThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    curl_multi_wakeup(m_multi);
    m_thread.join();
    curl_multi_cleanup(m_multi);
    for (const QPointer<TransferExchange> &exchange : std::exchange(m_exchanges, {})) {
        if (exchange)
            exchange->complete(RequestFailure::connectionFailure(u"request cancelled"_s));
    }
}

quint64 TransferThread::start(TransferExchange *exchange, TransferRequest request)
{
    const quint64 id = ++m_nextId;
    m_exchanges.insert(id, exchange);
    post({id, std::move(request)});
    return id;
}

void TransferThread::abort(quint64 id)
{
    if (m_exchanges.remove(id))
        post({id, std::nullopt});
}

void TransferThread::post(Command command)
{
    {
        const std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    curl_multi_wakeup(m_multi);
}

void TransferThread::onFinished(quint64 id, const Result<HttpAnswer> &result)
{
    qCDebug(lcNet).noquote() << "Transfer" << id << "ended:"
                             << (result ? u"status "_s + QString::number(result->status)
                                        : result.failure().description());
    const QPointer<TransferExchange> exchange = m_exchanges.take(id);
    if (exchange)
        exchange->complete(result);
}

void TransferThread::run()
{
    while (runCommands()) {
        int running = 0;
        curl_multi_perform(m_multi, &running);
        readFinished();
        curl_multi_poll(m_multi, nullptr, 0, idlePollMs, nullptr);
    }
    // Closes every connection still open; nothing is reported.
    while (!m_transfers.empty())
        endTransfer(m_transfers.begin()->first);
}

bool TransferThread::runCommands()
{
    std::vector<Command> commands;
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        commands.swap(m_commands);
    }
    for (Command &command : commands) {
        if (command.request)
            startTransfer(command.id, std::move(*command.request));
        else
            endTransfer(command.id);
    }
    return true;
}

void TransferThread::startTransfer(quint64 id, TransferRequest request)
{
    if (const auto refusal = CurlTransfer::refusal(request.url)) {
        report(id, *refusal);
        return;
    }
    qCDebug(lcNet).noquote() << "Transfer" << id << "starts:" << request.method
                             << request.url.toDisplayString(QUrl::RemoveUserInfo |
                                                            QUrl::RemoveQuery);
    auto transfer = std::make_unique<CurlTransfer>(std::move(request));
    curl_multi_add_handle(m_multi, transfer->handle());
    m_transfers.emplace(id, std::move(transfer));
}

void TransferThread::endTransfer(quint64 id)
{
    const auto found = m_transfers.find(id);
    if (found == m_transfers.end())
        return;
    curl_multi_remove_handle(m_multi, found->second->handle());
    m_transfers.erase(found);
}

void TransferThread::readFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const CURLcode code = message->data.result;
        CurlTransfer *transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        for (const auto &[id, running] : m_transfers) {
            if (running.get() != transfer)
                continue;
            const quint64 done = id;
            // The outcome goes first: closing the connection and freeing the handle are
            // nobody's wait.
            report(done, running->outcome(code));
            endTransfer(done);
            break;
        }
    }
}

void TransferThread::report(quint64 id, Result<HttpAnswer> result)
{
    // This object outlives the thread (see the destructor); the call runs on its own thread.
    QMetaObject::invokeMethod(
        this, [this, id, result = std::move(result)] { onFinished(id, result); },
        Qt::QueuedConnection);
}

} // namespace quelmora
