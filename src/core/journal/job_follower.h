#pragma once

#include "journal/print_record.h"
#include "printing/direct_print_job.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

namespace quelmora {

class JournalStore;
class PrintingService;

// How a job handed to the printing system ended, with the record as it was last journaled.
struct JobEnd
{
    enum class Kind {
        Printed,   // completed, or no longer known to the printing system (why says which)
        Cancelled, // cancelled at the printer: not sent again
        Failed,    // not handed over, or aborted by the printing system: to be tried again
        SendAgain, // a job the program stopped sending, replaced: to be handed over anew
        Abandoned, // the follower went away first
    };
    Kind kind = Kind::Abandoned;
    PrintRecord record;
    QString why;
};

// Hands a ticket to the printing system and follows its job to the end, journaling each step
// before the next: the job's id as soon as the printing system gives it, before the document
// goes, so that after a crash the job is looked up by its id and never sent again.
class JobFollower : public QObject
{
    Q_OBJECT

public:
    // How often a job is asked for its state: often at first, then at a slower pace.
    struct Pace
    {
        std::chrono::milliseconds fastInterval{500};
        std::chrono::milliseconds fastPeriod = std::chrono::minutes(2);
        std::chrono::milliseconds slowInterval = std::chrono::seconds(5);
    };

    // The printing service and the store must outlive the follower.
    JobFollower(PrintingService &printing, JournalStore &store, QObject *parent = nullptr);

    void setPace(Pace pace) { m_pace = pace; }

    // Journals record (Submitting, on its printer) and hands job over; the job's id is journaled
    // (Sending) when the printing system creates it and the record is Queued once the document
    // is in; then the job is followed.
    [[nodiscard]] QCoro::Task<JobEnd> submit(PrintRecord record, DirectPrintJob job);
    // Follows the journaled job of record (Queued) to its end.
    [[nodiscard]] QCoro::Task<JobEnd> follow(PrintRecord record);
    // A job the program stopped sending (Sending): followed when its document reached the
    // printing system; otherwise cancelled, when it can be, and to be sent again.
    [[nodiscard]] QCoro::Task<JobEnd> resumeSending(PrintRecord record);

private:
    // Journals the id of the job just created for the record.
    static QCoro::Task<> journalJobId(QPointer<JobFollower> self,
                                      std::shared_ptr<PrintRecord> record, int jobId);
    // Asks for the job's state until it ends.
    [[nodiscard]] QCoro::Task<JobEnd> watch(PrintRecord record);

    PrintingService &m_printing;
    JournalStore &m_store;
    Pace m_pace;
};

} // namespace quelmora
