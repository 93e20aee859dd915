#pragma once

#include "common/problem.h"
#include "common/result.h"
#include "journal/print_record.h"
#include "tickets/ticket_check.h"

#include "net/http_answer.h"
#include "net/result.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace quelmora {

class JournalStore;

// How a ticket's bytes are asked for: the backend's ticket request (BackendApi::ticketPdf), or
// a test's own.
using TicketDownload = std::function<QCoro::Task<Result<HttpAnswer>>(qint64 printingId)>;

// Where a ticket's bytes come from, checked to be a PDF: those the journal keeps (a ticket
// taken up after a restart, or an operator's reprint of one that has not printed), otherwise
// the download. It writes nothing: it yields the ticket or why there is none, and logs what
// went wrong with the download. It keeps nothing across a wait, so it needs no guard: the
// download function and the store outlive it.
class TicketSource
{
public:
    // The store must outlive the source.
    TicketSource(TicketDownload download, JournalStore &store);

    // The ticket of record: the bytes kept under keptTicketOf (0: none) when the journal still
    // has them, otherwise downloaded.
    [[nodiscard]] QCoro::Task<Result<CheckedTicket, Problem>> fetch(PrintRecord record,
                                                                    qint64 keptTicketOf);
    // Why kept() yields nothing when the journal keeps no bytes under the record.
    static inline const QString missingTicket = QStringLiteral("stored ticket missing");

    // The bytes the journal keeps under the record, checked.
    [[nodiscard]] QCoro::Task<Result<CheckedTicket, Problem>> kept(qint64 recordId);

private:
    [[nodiscard]] static QCoro::Task<Result<CheckedTicket, Problem>>
    download(TicketDownload download, PrintRecord record);
    // Runs the check on a worker thread: a damaged file may make the reader search all of it.
    [[nodiscard]] static QCoro::Task<Result<CheckedTicket, Problem>> checked(QByteArray bytes);

    TicketDownload m_download;
    JournalStore &m_store;
};

} // namespace quelmora
