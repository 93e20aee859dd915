#pragma once

#include "common/problem.h"
#include "common/result.h"
#include "journal/print_record.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace quelmora {

class BackendApi;
class JournalStore;

// Where a ticket's bytes come from: those the journal keeps under an earlier record (an
// operator's reprint of a ticket that has not printed), otherwise the backend's download.
// It keeps nothing across a wait, so it needs no guard: the backend outlives it, and the store
// is only asked before the download.
class TicketSource
{
public:
    // The backend and the store must outlive the source.
    TicketSource(const BackendApi &backend, JournalStore &store);

    // The ticket of record.printingId: the bytes kept under the record keptTicketOf (0: none)
    // when the journal still has them, otherwise downloaded. A failed download is logged and
    // fails with its description.
    [[nodiscard]] QCoro::Task<Result<QByteArray, Problem>> ticketFor(PrintRecord record,
                                                                     qint64 keptTicketOf);

private:
    [[nodiscard]] static QCoro::Task<Result<QByteArray, Problem>>
    download(const BackendApi &backend, qint64 printingId);

    const BackendApi &m_backend;
    JournalStore &m_store;
};

} // namespace quelmora
