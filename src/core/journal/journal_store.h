#pragma once

#include "common/problem.h"
#include "common/result.h"
#include "journal/print_record.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QThread>

#include <memory>
#include <optional>

namespace quelmora {

class PrintJournal;

// The print journal behind awaitable calls: the file is read and written on a thread of its
// own, one call after another in the order they were made, so that waiting for the disk never
// holds the user interface. Writes that fail are logged here; every record written is told by
// recordChanged(). Every call but open() needs the journal opened first. Only the ticket
// pipeline writes.
class JournalStore : public QObject
{
    Q_OBJECT

public:
    // What insert() yields when another run journaled the automatic printing first.
    static constexpr qint64 alreadyJournaled = -1;

    // What start-up reads: every automatic record, and the records not settled yet.
    struct Contents
    {
        QList<PrintRecord> automatic;
        QList<PrintRecord> unsettled;
    };

    explicit JournalStore(QObject *parent = nullptr);
    // Closes the journal after every call already made, on its thread.
    ~JournalStore() override;

    // Opens the journal at path (memory when empty); waits for it. Fails with what went wrong
    // with the file; the journal is open even then: a new one at path, the damaged file moved
    // beside it, or one in memory.
    [[nodiscard]] Result<void, Problem> open(const QString &path);
    [[nodiscard]] bool isOpen() const { return m_journal != nullptr; }

    // The start-up read, waited for: no printing can be taken on before it, and it reads
    // records only, never their tickets. Removes the settled records older than limit, then
    // reads what is left to take up.
    [[nodiscard]] Contents purgeAndRead(const QDateTime &limit);

    // Adds the record (its update time set now); yields its id, 0 when it could not be
    // written, or alreadyJournaled. The record is copied before the first wait.
    [[nodiscard]] QCoro::Task<qint64> insert(const PrintRecord &record);
    // Writes the record (its update time set now); yields whether it is on the disk.
    QCoro::Task<bool> save(const PrintRecord &record);
    // Keeps the bytes of record's ticket until it has printed and writes the record, in one
    // commit; yields whether both are on the disk.
    [[nodiscard]] QCoro::Task<bool> keepTicket(const PrintRecord &record, QByteArray pdf);
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> ticket(qint64 recordId);
    // Drops the kept bytes after every call made before, so that a crash in between still
    // finds the state that was written first.
    void dropTicket(qint64 recordId);
    // Every record, newest first.
    [[nodiscard]] QCoro::Task<QList<PrintRecord>> records();
    // A display's records that wait with their ticket, and those given up since failedSince.
    [[nodiscard]] QCoro::Task<QList<PrintRecord>> displayRecords(qint64 displayId,
                                                                 QDateTime failedSince);

Q_SIGNALS:
    // A record was written to the journal.
    void recordChanged(const quelmora::PrintRecord &record);

private:
    // Runs work on the journal's thread, after everything queued there before it.
    template<typename Work>
    auto onJournalThread(Work work);
    // Runs a call on the journal on its thread.
    template<typename Call>
    auto onJournal(Call call);

    QThread m_thread;
    // Lives on the journal's thread; work is posted to it.
    QObject *m_context = nullptr;
    std::unique_ptr<PrintJournal> m_journal;
};

} // namespace quelmora
