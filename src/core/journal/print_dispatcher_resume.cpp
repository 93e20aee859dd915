#include "journal/print_dispatcher.h"

#include "journal/ticket_name.h"
#include "logging/logger.h"
#include "printing/pdf_page_size.h"

#include <QTimer>

#include <limits>

using namespace Qt::StringLiterals;

// Taking up, when the journal opens, the work an earlier run of the program left unfinished.

namespace quelmora {

void PrintDispatcher::resume()
{
    const auto limit =
        QDateTime::currentDateTimeUtc().addMSecs(-qint64(m_timings.keepRecordsFor.count()));
    const JournalStore::Contents contents = m_store.purgeAndRead(limit);
    for (const PrintRecord &record : contents.automatic)
        m_automatic.insert({record.displayId, record.printingId},
                           Taken{record.id, record.state == PrintRecord::State::DownloadFailed
                                                ? std::optional(record)
                                                : std::nullopt});
    for (const PrintRecord &record : contents.unsettled)
        resumeRecord(record);
}

void PrintDispatcher::resumeRecord(PrintRecord record)
{
    using State = PrintRecord::State;
    if (record.isSettled()) {
        // A state this program does not know (a newer one wrote it): left as it is.
        logger->warning(u"Print journal: "_s + ticketName(record) +
                        u" is in a state this program does not know; it is left alone"_s);
        return;
    }
    const qint64 id = record.id;
    const std::optional<QByteArray> ticket = m_store.ticketNow(id);
    // Downloaded, but stopped before the state said so: the kept bytes print.
    if (record.state == State::Downloading && ticket)
        record.state = State::Pending;
    if (record.state == State::Downloading) {
        // Nothing was downloaded: an automatic ticket is downloaded again while it is listed;
        // a manual one needs the operator's press again.
        const bool automatic = record.kind == PrintRecord::Kind::Automatic;
        record.state = automatic ? State::DownloadFailed : State::Failed;
        record.lastError = u"the program stopped during the download"_s;
        if (automatic)
            m_automatic[{record.displayId, record.printingId}].failedDownload = record;
        logger->warning(u"The download of "_s + ticketName(record) +
                        (automatic ? u" was interrupted when the program stopped; it is "
                                     "downloaded again while it is listed"_s
                                   : u" was interrupted when the program stopped; it can be "
                                     "printed again by hand"_s));
        m_store.save(record);
        return;
    }

    if (!ticket) {
        logger->error(u"Print journal: the stored ticket of "_s + ticketName(record) +
                      u" is missing; it is not printed"_s);
        record.state = State::Failed;
        record.lastError = u"stored ticket missing"_s;
        m_store.save(record);
        return;
    }

    const State state = record.state;
    const bool waitsForATry = state == State::Pending || state == State::Retrying;
    if (waitsForATry &&
        retryPolicy().isOverdue(record.createdAt, QDateTime::currentDateTimeUtc())) {
        logger->error(u"Connection error: "_s + record.lastError + u"; "_s + ticketName(record) +
                      u" is given up after waiting while the program was stopped"_s);
        record.state = State::Failed;
        m_store.save(record);
        return;
    }
    activate(record, *ticket, PdfPageSize::ofFirstPage(*ticket));
    // The pauses go on growing from where the last run left them.
    m_active[id].retries = record.attempts;
    switch (state) {
    case State::Pending:
        attempt(id);
        break;
    case State::Retrying: {
        const qint64 wait =
            std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(record.nextAttemptAt));
        QTimer *timer = m_active[id].retryTimer;
        timer->start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
        break;
    }
    case State::Submitting:
        // The one moment that cannot be told apart afterwards: the printing system may have
        // created the job just before the program stopped.
        logger->warning(u"The program stopped while handing "_s + ticketName(record) +
                        u" to printer "_s + record.printerUrl +
                        u"; it is sent again and may print twice"_s);
        attempt(id);
        break;
    case State::Sending:
        follow(id, true);
        break;
    case State::Queued:
        follow(id, false);
        break;
    default:
        break;
    }
}

} // namespace quelmora
