#pragma once

#include "common/problem.h"
#include "common/result.h"
#include "journal/print_record.h"

#include <QByteArray>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

namespace quelmora {

// The durable record of every ticket the program took on to print, in an SQLite file with
// write-ahead logging. Every write is synced to the disk before it returns, so that a decision
// about whether a ticket may be printed again survives a crash or a power cut. A downloaded
// ticket's bytes are kept with its record until it has printed.
//
// A journal is used from one thread only, the one that opened it.
class PrintJournal
{
public:
    // How opening went: a corrupt file moved aside or an unusable folder still yield a journal.
    struct Opened
    {
        std::unique_ptr<PrintJournal> journal;
        // What happened to the file, for the log; nothing when it opened as it was.
        std::optional<Problem> problem;
    };

    // Opens or creates the journal at path. A file that is not a sound journal is renamed
    // beside itself with the time and a new one is started; when no file can be used at all
    // the journal lives in memory for this run. An empty path means memory.
    [[nodiscard]] static Opened open(const QString &path);

    ~PrintJournal();
    PrintJournal(const PrintJournal &) = delete;
    PrintJournal &operator=(const PrintJournal &) = delete;

    [[nodiscard]] bool isInMemory() const { return m_inMemory; }
    [[nodiscard]] const QString &path() const { return m_path; }

    // Adds a record and sets its id; fails with the database's error. An automatic record for
    // a (display, printing) pair that is already journaled is refused.
    [[nodiscard]] Result<void, Problem> insert(PrintRecord &record);
    // Writes every field of the record but its ticket.
    [[nodiscard]] Result<void, Problem> update(const PrintRecord &record);
    [[nodiscard]] Result<void, Problem> storeTicket(qint64 recordId, const QByteArray &pdf);
    [[nodiscard]] Result<void, Problem> dropTicket(qint64 recordId);
    // Stores the ticket's bytes and writes the record in one commit.
    [[nodiscard]] Result<void, Problem> keepTicket(const PrintRecord &record,
                                                   const QByteArray &pdf);
    [[nodiscard]] std::optional<QByteArray> ticket(qint64 recordId) const;

    [[nodiscard]] std::optional<PrintRecord> record(qint64 recordId) const;
    // Whether the automatic printing of the pair is journaled.
    [[nodiscard]] bool hasAutomatic(qint64 displayId, qint64 printingId) const;
    // Every automatic record, for the question "was this printing taken on already?".
    [[nodiscard]] QList<PrintRecord> automaticRecords() const;
    // The records that still have work to do.
    [[nodiscard]] QList<PrintRecord> unsettledRecords() const;
    // A display's records that wait with their ticket, and those given up since failedSince.
    [[nodiscard]] QList<PrintRecord> displayRecords(qint64 displayId,
                                                    const QDateTime &failedSince) const;
    // Every record, newest first.
    [[nodiscard]] QList<PrintRecord> allRecords() const;

    // Deletes the records last changed before the limit; yields how many went.
    int purgeOlderThan(const QDateTime &limit);

    // The last database error, for the log: the reads above yield nothing when they fail.
    [[nodiscard]] QString lastError() const { return m_lastError; }

private:
    PrintJournal(QString connectionName, QString path, bool inMemory);

    [[nodiscard]] bool prepareSchema();
    [[nodiscard]] bool addCopiesColumn();
    [[nodiscard]] bool isSound();
    [[nodiscard]] QList<PrintRecord> select(const QString &where, const QVariantList &values) const;
    // Prepares, binds and runs one statement; nothing (and lastError() set) when it fails.
    [[nodiscard]] std::optional<QSqlQuery> run(const QString &statement,
                                               const QVariantList &values) const;
    // The same for a write, failing with the database's error.
    [[nodiscard]] Result<void, Problem> write(const QString &statement,
                                              const QVariantList &values) const;

    const QString m_connectionName;
    const QString m_path;
    const bool m_inMemory;
    mutable QString m_lastError;
};

} // namespace quelmora
