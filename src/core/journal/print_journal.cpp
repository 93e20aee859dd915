/*
 * Keeps print records in the table prints and the PDF bytes of their tickets in the table tickets.
 * Most writes bind their values through run() or write(), and lists of records come from select(),
 * which turns rows into records with recordFrom(). A failure leaves its text in m_lastError;
 * writes also return it as a Problem, while reads yield an empty result. Each method fetches the
 * database connection by name, and Qt allows a connection to be used only on the thread it belongs
 * to, so calls must come from that thread.
 */
#include "journal/print_journal.h"

#include "journal/record_transitions.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// recordFrom() reads these columns by position, from id at 0 to copies at 13. A new column belongs
// at the end, with a matching line there and in insert().
const QString recordColumns =
    u"id, kind, display_id, printing_id, order_text, printer_url, state, job_id, attempts, "
    "last_error, created_at, updated_at, next_attempt_at, copies"_s;

// The stored names of states, as an SQL list; the names are the journal's own constants.
QString sqlList(const QStringList &names)
{
    // Names a and b become 'a', 'b', ready to stand inside IN (...). Nothing is escaped, so a name
    // must not contain a single quote.
    return u"'"_s + names.join(u"', '"_s) + u"'"_s;
}

// States in which a record has nothing left to do and may be purged. Made on first use: the
// names live in another file's static data.
QString settledStates()
{
    static const QString names = sqlList(settledStateNames());
    return names;
}

QString waitingStates()
{
    static const QString names = sqlList(waitingStateNames());
    return names;
}

QString failedStates()
{
    static const QString names = sqlList(failedStateNames());
    return names;
}

// These words are stored in the rows. recordFrom() and the queries for automatic records spell
// them out again, so a change here has to be made there too.
QString kindName(PrintRecord::Kind kind)
{
    return kind == PrintRecord::Kind::Automatic ? u"automatic"_s : u"manual"_s;
}

// An invalid time is stored as NULL and comes back through timeFrom() as an invalid one; others
// are milliseconds since the epoch, whatever their time zone.
QVariant timeValue(const QDateTime &time)
{
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch())
                          : QVariant(QMetaType::fromType<qint64>());
}

// Text columns are never NULL: an empty text is stored as such.
QVariant textValue(const QString &text)
{
    return QVariant(text.isNull() ? QString(u""_s) : text);
}

QDateTime timeFrom(const QVariant &value)
{
    return value.isNull() ? QDateTime()
                          : QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
}

// The query must already stand on a row. A kind other than "manual" reads as automatic.
PrintRecord recordFrom(const QSqlQuery &query)
{
    PrintRecord record;
    record.id = query.value(0).toLongLong();
    record.kind = query.value(1).toString() == u"manual"_s ? PrintRecord::Kind::Manual
                                                           : PrintRecord::Kind::Automatic;
    record.displayId = query.value(2).toLongLong();
    record.printingId = query.value(3).toLongLong();
    record.order = query.value(4).toString();
    record.printerUrl = query.value(5).toString();
    // An unknown state (a newer program wrote it) reads as settled: it is neither printed nor
    // sent again by this program.
    record.state =
        PrintRecord::stateFromName(query.value(6).toString()).value_or(PrintRecord::State::Failed);
    record.jobId = query.value(7).toInt();
    record.attempts = query.value(8).toInt();
    record.lastError = query.value(9).toString();
    record.createdAt = timeFrom(query.value(10));
    record.updatedAt = timeFrom(query.value(11));
    record.nextAttemptAt = timeFrom(query.value(12));
    record.copies = query.value(13).toInt();
    return record;
}

} // namespace

// Values are bound by position, so their order must follow the question marks in the statement.
// The query is returned still active, which insert() needs to ask for the new id.
std::optional<QSqlQuery> PrintJournal::run(const QString &statement,
                                           const QVariantList &values) const
{
    // The false keeps Qt from opening a closed connection here; the statement then fails and is
    // reported like any other error.
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return std::nullopt;
    }
    return query;
}

Result<void, Problem> PrintJournal::write(const QString &statement,
                                          const QVariantList &values) const
{
    if (!run(statement, values))
        return Problem(m_lastError);
    return {};
}

Result<void, Problem> PrintJournal::insert(PrintRecord &record)
{
    const auto inserted = run(
        u"INSERT INTO prints (kind, display_id, printing_id, order_text, printer_url, state, "
        "job_id, attempts, last_error, created_at, updated_at, next_attempt_at, copies) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {QVariant(kindName(record.kind)), QVariant(record.displayId), QVariant(record.printingId),
         textValue(record.order), textValue(record.printerUrl),
         QVariant(PrintRecord::stateName(record.state)), QVariant(record.jobId),
         QVariant(record.attempts), textValue(record.lastError), timeValue(record.createdAt),
         timeValue(record.updatedAt), timeValue(record.nextAttemptAt), QVariant(record.copies)});
    if (!inserted)
        return Problem(m_lastError);
    // The database picks the id, and the caller's record receives it only on success; after a
    // failure the record is unchanged.
    record.id = inserted->lastInsertId().toLongLong();
    return {};
}

// Kind, display, printing, creation time and copies are fixed at insert and not written here, so
// changes to them in the record are not stored. updated_at is taken as the record has it: the
// caller must set it, since purging and displayRecords() go by it. An id without a row changes
// nothing and still counts as success.
Result<void, Problem> PrintJournal::update(const PrintRecord &record)
{
    return write(u"UPDATE prints SET order_text = ?, printer_url = ?, state = ?, job_id = ?, "
                 "attempts = ?, last_error = ?, updated_at = ?, next_attempt_at = ? "
                 "WHERE id = ?"_s,
                 {textValue(record.order), textValue(record.printerUrl),
                  QVariant(PrintRecord::stateName(record.state)), QVariant(record.jobId),
                  QVariant(record.attempts), textValue(record.lastError),
                  timeValue(record.updatedAt), timeValue(record.nextAttemptAt),
                  QVariant(record.id)});
}

Result<void, Problem> PrintJournal::storeTicket(qint64 recordId, const QByteArray &pdf)
{
    return write(u"INSERT OR REPLACE INTO tickets (record_id, pdf) VALUES (?, ?)"_s,
                 {recordId, pdf});
}

Result<void, Problem> PrintJournal::dropTicket(qint64 recordId)
{
    return write(u"DELETE FROM tickets WHERE record_id = ?"_s, {recordId});
}

Result<void, Problem> PrintJournal::keepTicket(const PrintRecord &record, const QByteArray &pdf)
{
    // One commit, so that the bytes and the state that says they are kept reach the disk
    // together.
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    // storeTicket() and update() look up the same connection by name, so their statements fall
    // inside this transaction.
    if (!database.transaction())
        return Problem(database.lastError().text());
    auto kept = storeTicket(record.id, pdf);
    if (kept)
        kept = update(record);
    if (!kept) {
        database.rollback();
        return kept;
    }
    if (!database.commit()) {
        // Read before the rollback, which may replace the connection's last error. The rollback is
        // needed because a failed commit can leave the transaction open, and the next one could
        // not begin.
        const QString why = database.lastError().text();
        database.rollback();
        return Problem(why);
    }
    return {};
}

// Yields nothing both when the query fails and when the record has no stored ticket.
std::optional<QByteArray> PrintJournal::ticket(qint64 recordId) const
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(u"SELECT pdf FROM tickets WHERE record_id = ?"_s);
    query.addBindValue(recordId);
    if (!query.exec() || !query.next()) {
        m_lastError = query.lastError().text();
        return std::nullopt;
    }
    return query.value(0).toByteArray();
}

// The clause is pasted in as it stands and may be a WHERE, an ORDER BY or both; changing values
// belong in the bound list. A failed query gives an empty list, just as no match does, so
// hasAutomatic() then answers false.
QList<PrintRecord> PrintJournal::select(const QString &where, const QVariantList &values) const
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // Has to be set before exec(). Rows are read once from first to last, so Qt need not cache
    // them.
    query.setForwardOnly(true);
    query.prepare(u"SELECT "_s + recordColumns + u" FROM prints "_s + where);
    for (const QVariant &value : values)
        query.addBindValue(value);
    QList<PrintRecord> records;
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return records;
    }
    while (query.next())
        records.append(recordFrom(query));
    return records;
}

std::optional<PrintRecord> PrintJournal::record(qint64 recordId) const
{
    const QList<PrintRecord> found = select(u"WHERE id = ?"_s, {recordId});
    if (found.isEmpty())
        return std::nullopt;
    return found.constFirst();
}

// Counts a record in any state, including one whose download failed.
bool PrintJournal::hasAutomatic(qint64 displayId, qint64 printingId) const
{
    return !select(u"WHERE kind = 'automatic' AND display_id = ? AND printing_id = ?"_s,
                   {displayId, printingId})
                .isEmpty();
}

QList<PrintRecord> PrintJournal::automaticRecords() const
{
    return select(u"WHERE kind = 'automatic'"_s, {});
}

// Oldest first, so work is taken up in the order it was journaled. A state name this program does
// not know is not in the settled list, so its row is returned too, although recordFrom() gives it
// the state Failed; callers must check for that.
QList<PrintRecord> PrintJournal::unsettledRecords() const
{
    return select(u"WHERE state NOT IN ("_s + settledStates() + u") ORDER BY id"_s, {});
}

// Waiting records are listed whatever their age, failed ones only from failedSince on, that moment
// included: with a limit of 1000 ms, a failure at 1000 is listed and one at 999 is not. The outer
// brackets matter, as AND binds tighter than OR and failures of other displays would otherwise
// match.
QList<PrintRecord> PrintJournal::displayRecords(qint64 displayId,
                                                const QDateTime &failedSince) const
{
    return select(u"WHERE display_id = ? AND (state IN ("_s + waitingStates() +
                      u") OR (state IN ("_s + failedStates() + u") AND updated_at >= ?))"_s,
                  {displayId, failedSince.toMSecsSinceEpoch()});
}

QList<PrintRecord> PrintJournal::allRecords() const
{
    return select(u"ORDER BY id DESC"_s, {});
}

// A record updated exactly at the limit stays. So does one with no update time, since a comparison
// with NULL is never true, and one whose state name is not in the settled list. Yields the number
// of records removed, or 0 when the query fails.
int PrintJournal::purgeOlderThan(const QDateTime &limit)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(u"DELETE FROM prints WHERE updated_at < ? AND state IN ("_s + settledStates() +
                  u")"_s);
    query.addBindValue(limit.toMSecsSinceEpoch());
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return 0;
    }
    return query.numRowsAffected();
}

} // namespace quelmora
