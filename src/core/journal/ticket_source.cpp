#include "journal/ticket_source.h"

#include "journal/journal_store.h"
#include "logging/logger.h"
#include "net/backend_api.h"

using namespace Qt::StringLiterals;

namespace quelmora {

TicketSource::TicketSource(const BackendApi &backend, JournalStore &store)
    : m_backend(backend)
    , m_store(store)
{}

QCoro::Task<Result<QByteArray, Problem>> TicketSource::ticketFor(PrintRecord record,
                                                                 qint64 keptTicketOf)
{
    const BackendApi &backend = m_backend;
    if (keptTicketOf != 0) {
        auto reading = m_store.ticket(keptTicketOf);
        const std::optional<QByteArray> kept = co_await std::move(reading);
        if (kept)
            co_return *kept;
    }
    auto downloading = download(backend, record.printingId);
    co_return co_await std::move(downloading);
}

QCoro::Task<Result<QByteArray, Problem>> TicketSource::download(const BackendApi &backend,
                                                                qint64 printingId)
{
    const auto answer = co_await backend.ticketPdf(printingId);
    if (!answer.isOk()) {
        const QString failure = answer.failure().description();
        logger->error(u"Connection error: "_s + failure);
        co_return Problem(failure);
    }
    if (answer->status == 200)
        co_return answer->body;
    const auto body = answer->textForLog();
    if (!body.isOk()) {
        const QString failure = body.failure().description();
        logger->error(u"Connection error: "_s + failure);
        co_return Problem(failure);
    }
    logger->warning(u"Error "_s + QString::number(answer->status) + u". Error message: "_s +
                    body.value());
    co_return Problem(u"Error "_s + QString::number(answer->status));
}

} // namespace quelmora
