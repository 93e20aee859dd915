/*
 * Opens the journal's database in two stages, a soundness check and then the schema, and lets the
 * stage that fails decide the outcome. A file that fails the check is renamed and replaced, while
 * one that passes but refuses the schema stays where it is and an in-memory journal takes over.
 * Each object owns one named Qt SQL connection from constructor to destructor, and the steps here
 * look it up by that name. A failing database step leaves its text in m_lastError, which open()
 * puts into the Problem it returns.
 */
#include "journal/print_journal.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

// The journal's file: opening it, setting a damaged one aside, and its tables.

namespace quelmora {

namespace {

QAtomicInt connectionCounter;

// Only the last suffix is split off, so prints.old.db becomes prints.old.corrupt-, the local time
// to the second, then .db. The folder stays the same.
QString movedAsideName(const QString &path)
{
    const QFileInfo file(path);
    return file.absolutePath() + u'/' + file.completeBaseName() + u".corrupt-"_s +
           QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s) + u'.' + file.suffix();
}

} // namespace

PrintJournal::PrintJournal(QString connectionName, QString path, bool inMemory)
    : m_connectionName(std::move(connectionName))
    , m_path(std::move(path))
    , m_inMemory(inMemory)
{
    QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    database.setDatabaseName(m_inMemory ? u":memory:"_s : m_path);
    // A failed open does not stop construction. open() learns of it when the first statement on
    // this connection fails.
    if (!database.open())
        m_lastError = database.lastError().text();
}

PrintJournal::~PrintJournal()
{
    {
        // The false asks for the connection without opening it again. The inner block ends this
        // handle's life before removeDatabase(), which must not run while a handle to the
        // connection still exists.
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

PrintJournal::Opened PrintJournal::open(const QString &path)
{
    const auto make = [](const QString &at, bool inMemory) {
        // addDatabase() replaces a connection that has the same name, so every journal takes a
        // fresh number. Replacing a damaged file uses two: print_journal_0 for the old file, then
        // print_journal_1.
        const QString name =
            u"print_journal_"_s + QString::number(connectionCounter.fetchAndAddRelaxed(1));
        // The constructor is private, which rules out std::make_unique here.
        return std::unique_ptr<PrintJournal>(new PrintJournal(name, at, inMemory));
    };
    const auto inMemory = [&](std::optional<Problem> why) {
        auto journal = make(QString(), true);
        const bool ready = journal->prepareSchema();
        Q_ASSERT(ready);
        return Opened{std::move(journal), std::move(why)};
    };
    if (path.isEmpty())
        return inMemory(std::nullopt);

    // SQLite creates a missing file but not a missing folder. mkpath() also succeeds when the
    // folder already exists.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return inMemory(Problem(u"the folder %1 cannot be created; the print journal is kept in "
                                "memory for this run only"_s.arg(folder)));

    auto journal = make(path, false);
    // A file that did not exist before passes as well, since an empty database has nothing for the
    // check to object to.
    if (journal->isSound()) {
        if (journal->prepareSchema())
            return Opened{std::move(journal), std::nullopt};
        return inMemory(Problem(u"the print journal %1 cannot be written (%2); it is kept in "
                                "memory for this run only"_s.arg(path, journal->lastError())));
    }

    // Not a journal: keep the file for whoever wants to look at it and start afresh.
    const QString why = journal->lastError();
    // Destroying the journal closes its connection before the file is renamed, so the error text
    // has to be copied out first.
    journal.reset();
    const QString aside = movedAsideName(path);
    if (!QFile::rename(path, aside))
        return inMemory(Problem(u"the print journal %1 is damaged (%2) and cannot be moved aside; "
                                "it is kept in memory for this run only"_s.arg(path, why)));
    // The side files belong to the old database, and a write-ahead log left behind could be taken
    // for the new file's. Either may be absent, so a failed rename is ignored here.
    for (const QString &suffix : {u"-wal"_s, u"-shm"_s})
        QFile::rename(path + suffix, aside + suffix);
    journal = make(path, false);
    if (!journal->prepareSchema())
        return inMemory(Problem(u"the print journal %1 cannot be written (%2); it is kept in "
                                "memory for this run only"_s.arg(path, journal->lastError())));
    return Opened{std::move(journal),
                  Problem(u"the print journal %1 was damaged (%2); it was moved to %3 and a new "
                          "one started"_s.arg(path, why, aside))};
}

bool PrintJournal::isSound()
{
    QSqlQuery check(QSqlDatabase::database(m_connectionName, false));
    // This is the first statement to read the file, so a file that is not a database, or a
    // connection that never opened, fails here rather than with a verdict.
    if (!check.exec(u"PRAGMA quick_check"_s) || !check.next()) {
        m_lastError = check.lastError().text();
        return false;
    }
    const QString verdict = check.value(0).toString();
    // A sound database answers with the single row "ok". Otherwise the rows describe problems, and
    // the first one becomes the error text.
    if (verdict != u"ok"_s) {
        m_lastError = verdict;
        return false;
    }
    return true;
}

bool PrintJournal::prepareSchema()
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // Order matters: the table must exist before its indexes. The synchronous and foreign_keys
    // settings belong to the connection, not the file, so this list runs at each opening, and IF
    // NOT EXISTS makes repeating it harmless.
    const QStringList statements{
        // Every commit reaches the disk before it returns.
        u"PRAGMA journal_mode = WAL"_s,
        u"PRAGMA synchronous = FULL"_s,
        u"CREATE TABLE IF NOT EXISTS prints ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, display_id INTEGER NOT NULL, "
        "printing_id INTEGER NOT NULL, order_text TEXT NOT NULL, "
        "printer_url TEXT NOT NULL DEFAULT '', state TEXT NOT NULL, "
        "job_id INTEGER NOT NULL DEFAULT 0, attempts INTEGER NOT NULL DEFAULT 0, "
        "last_error TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL, "
        "updated_at INTEGER NOT NULL, next_attempt_at INTEGER, "
        "copies INTEGER NOT NULL DEFAULT 1)"_s,
        u"CREATE UNIQUE INDEX IF NOT EXISTS automatic_once ON prints (display_id, printing_id) "
        "WHERE kind = 'automatic'"_s,
        u"CREATE INDEX IF NOT EXISTS by_update ON prints (updated_at)"_s,
        // A display's page counts its own waiting and failed tickets.
        u"CREATE INDEX IF NOT EXISTS by_display_state ON prints (display_id, state)"_s,
        u"CREATE TABLE IF NOT EXISTS tickets (record_id INTEGER PRIMARY KEY "
        "REFERENCES prints (id) ON DELETE CASCADE, pdf BLOB NOT NULL)"_s,
        u"PRAGMA foreign_keys = ON"_s,
    };
    for (const QString &statement : statements) {
        // The first failure ends the run; statements that already succeeded are not undone.
        if (!query.exec(statement)) {
            m_lastError = query.lastError().text();
            return false;
        }
    }
    if (!addCopiesColumn())
        return false;
    // The journal mode must really be WAL; a read-only file answers with its old mode.
    if (!m_inMemory && query.exec(u"PRAGMA journal_mode"_s) && query.next() &&
        query.value(0).toString() != u"wal"_s) {
        m_lastError = u"write-ahead logging unavailable"_s;
        return false;
    }
    return true;
}

bool PrintJournal::addCopiesColumn()
{
    // Journals written before copies were asked for hold one copy per record. Earlier programs
    // name the columns they read and write, so they go on using the file as it is after this.
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(u"SELECT name FROM pragma_table_info('prints') WHERE name = 'copies'"_s)) {
        m_lastError = query.lastError().text();
        return false;
    }
    // A row means the column is there, as in a table just created above.
    if (query.next())
        return true;
    // SQLite accepts a new NOT NULL column only with a non-null default, and existing rows then
    // read as 1.
    if (!query.exec(u"ALTER TABLE prints ADD COLUMN copies INTEGER NOT NULL DEFAULT 1"_s)) {
        m_lastError = query.lastError().text();
        return false;
    }
    return true;
}

} // namespace quelmora
