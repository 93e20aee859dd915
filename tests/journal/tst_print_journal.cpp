/*
 * Exercises PrintJournal without a pipeline: what it stores, refuses, purges, and how it recovers
 * from a file or folder it cannot use. Most tests insert records built by automaticRecord() and
 * read them back, through the same journal or after opening the file again. Where a test needs a
 * file that PrintJournal would not write itself, it makes one first with a plain SQLite connection
 * or QFile. The tests share one folder, so they depend on init() emptying it.
 */
#include "journal/print_journal.h"
#include "problem_text.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

// The state keeps its default, and both times are the same, so a test that wants another state or
// kind sets it before insert(). Printing 50 gets the order text "#50".
PrintRecord automaticRecord(qint64 displayId, qint64 printingId, const QDateTime &at)
{
    PrintRecord record;
    record.kind = PrintRecord::Kind::Automatic;
    record.displayId = displayId;
    record.printingId = printingId;
    record.order = u"#"_s + QString::number(printingId);
    record.createdAt = at;
    record.updatedAt = at;
    return record;
}

} // namespace

// The journal on a real SQLite file in a temporary folder.
class TestPrintJournal : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, not as long as one test.
    QTemporaryDir m_folder;

    [[nodiscard]] QString journalPath() const
    {
        return m_folder.filePath(u"print_journal.sqlite"_s);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_folder.isValid());
        // Takes every file, not just the database: SQLite's -wal and -shm companions, the blocker
        // named data, and journals moved aside. One of the latter left by an earlier data row
        // would make the count of 1 in the damaged file test come out as 2.
        for (const QString &name : QDir(m_folder.path()).entryList(QDir::Files))
            QFile::remove(m_folder.filePath(name));
    }

    void recordsAndTicketsSurviveReopening()
    {
        // A time in whole milliseconds, the unit the journal's times are kept in, so that it
        // compares equal after the round trip.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(1765800000000);
        qint64 id = 0;
        {
            // The scope closes this journal before the file is opened again, so what is read later
            // comes from the file and not from this object.
            auto opened = PrintJournal::open(journalPath());
            QVERIFY2(!opened.problem, qPrintable(problemText(opened.problem)));
            PrintJournal &journal = *opened.journal;
            QVERIFY(!journal.isInMemory());
            PrintRecord record = automaticRecord(7, 1234, at);
            // The quote and the SQL in the text would break a statement pasted together from
            // strings. The text has to come back character for character.
            record.order = u"#1234 <b>'; DROP TABLE prints; --"_s;
            QVERIFY2(journal.insert(record), qPrintable(journal.lastError()));
            id = record.id;
            QVERIFY(id > 0);
            // These fields are set after insert(), so finding them after the reopening shows that
            // update() wrote them.
            record.state = PrintRecord::State::Queued;
            record.printerUrl = u"Caja/ticket"_s;
            record.jobId = 42;
            record.attempts = 2;
            record.lastError = u"paper jam"_s;
            record.nextAttemptAt = at.addSecs(30);
            QVERIFY(journal.update(record));
            // The length is given because the text holds a zero byte, at which the constructor
            // would otherwise stop: 8 bytes of header, the zero and 6 more make 15.
            QVERIFY(journal.storeTicket(id, QByteArray("%PDF-1.4\0binary", 15)));
        }
        // The file is in write-ahead-log mode.
        QVERIFY(QFile::exists(journalPath()));
        {
            // A connection name of its own keeps this handle apart from the journal's connection
            // and from Qt's default one.
            QSqlDatabase raw = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"raw"_s);
            raw.setDatabaseName(journalPath());
            QVERIFY(raw.open());
            QSqlQuery mode(raw);
            // Write-ahead logging is recorded in the database file itself, so a connection that
            // never asked for it still reports it.
            QVERIFY(mode.exec(u"PRAGMA journal_mode"_s) && mode.next());
            QCOMPARE(mode.value(0).toString(), u"wal"_s);
        }
        QSqlDatabase::removeDatabase(u"raw"_s);

        auto again = PrintJournal::open(journalPath());
        QVERIFY(!again.problem);
        const std::optional<PrintRecord> read = again.journal->record(id);
        QVERIFY(read);
        QCOMPARE(read->kind, PrintRecord::Kind::Automatic);
        QCOMPARE(read->displayId, 7);
        QCOMPARE(read->printingId, 1234);
        QCOMPARE(read->order, u"#1234 <b>'; DROP TABLE prints; --"_s);
        QCOMPARE(read->state, PrintRecord::State::Queued);
        QCOMPARE(read->printerUrl, u"Caja/ticket"_s);
        QCOMPARE(read->jobId, 42);
        QCOMPARE(read->attempts, 2);
        QCOMPARE(read->lastError, u"paper jam"_s);
        QCOMPARE(read->createdAt, at);
        QCOMPARE(read->nextAttemptAt, at.addSecs(30));
        QCOMPARE(again.journal->ticket(id), std::optional(QByteArray("%PDF-1.4\0binary", 15)));
        // A queued job has no outcome yet, so its record still counts as unsettled after a
        // restart.
        QCOMPARE(again.journal->unsettledRecords().size(), 1);

        QVERIFY(again.journal->dropTicket(id));
        // A dropped ticket reads as no value, which is not the same as an empty byte array.
        QCOMPARE(again.journal->ticket(id), std::nullopt);
    }

    // A journal file written before copies were recorded: it opens with its records (one copy
    // each) and tickets, takes records with copies, and the statements of the program that
    // wrote it still work on it afterwards.
    void aJournalFromBeforeCopiesIsKeptAndTakesCopies()
    {
        const QString connection = u"earlier"_s;
        // Names no column for copies, so on a file the journal has since opened it works only if
        // that column can be left out and fills itself with a default.
        const QString earlierInsert =
            u"INSERT INTO prints (kind, display_id, printing_id, order_text, printer_url, state, "
            "job_id, attempts, last_error, created_at, updated_at, next_attempt_at) "
            "VALUES ('automatic', 7, ?, '#', 'Caja', 'printed', 4, 1, '', 1765800000000, "
            "1765800000000, NULL)"_s;
        // Returns the new row's id, or 0 once any step fails, since each later step is skipped
        // then. CREATE TABLE IF NOT EXISTS lets the same code run first on no file and later on
        // one that the journal has opened. The caller removes the connection, because raw still
        // refers to it until the lambda returns.
        const auto earlierProgram = [&](qint64 printingId) {
            QSqlDatabase raw = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            raw.setDatabaseName(journalPath());
            bool written = raw.open();
            QSqlQuery query(raw);
            // The schema the earlier program made, as it made it.
            for (const QString &statement :
                 {u"PRAGMA journal_mode = WAL"_s,
                  u"CREATE TABLE IF NOT EXISTS prints ("
                  "id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, "
                  "display_id INTEGER NOT NULL, printing_id INTEGER NOT NULL, "
                  "order_text TEXT NOT NULL, printer_url TEXT NOT NULL DEFAULT '', "
                  "state TEXT NOT NULL, job_id INTEGER NOT NULL DEFAULT 0, "
                  "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT NOT NULL DEFAULT '', "
                  "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
                  "next_attempt_at INTEGER)"_s,
                  u"CREATE TABLE IF NOT EXISTS tickets (record_id INTEGER PRIMARY KEY "
                  "REFERENCES prints (id) ON DELETE CASCADE, pdf BLOB NOT NULL)"_s})
                written = written && query.exec(statement);
            written = written && query.prepare(earlierInsert);
            query.addBindValue(printingId);
            written = written && query.exec();
            const qint64 id = written ? query.lastInsertId().toLongLong() : 0;
            // Releases the statement before the connection is closed under it.
            query = QSqlQuery();
            raw.close();
            return id;
        };
        const qint64 earlier = earlierProgram(1);
        QVERIFY(earlier > 0);
        QSqlDatabase::removeDatabase(connection);

        qint64 threeCopies = 0;
        {
            auto opened = PrintJournal::open(journalPath());
            QVERIFY2(!opened.problem, qPrintable(problemText(opened.problem)));
            const std::optional<PrintRecord> read = opened.journal->record(earlier);
            QVERIFY(read);
            QCOMPARE(read->printingId, 1);
            QCOMPARE(read->printerUrl, u"Caja"_s);
            QCOMPARE(read->state, PrintRecord::State::Printed);
            // The row was written without a number of copies and has to read as one, not as 0.
            QCOMPARE(read->copies, 1);
            PrintRecord record = automaticRecord(7, 2, QDateTime::currentDateTimeUtc());
            record.copies = 3;
            QVERIFY2(opened.journal->insert(record), qPrintable(opened.journal->lastError()));
            threeCopies = record.id;
        }
        // The earlier program goes on writing to the file; its records read as one copy.
        const qint64 later = earlierProgram(3);
        QVERIFY(later > 0);
        QSqlDatabase::removeDatabase(connection);

        auto again = PrintJournal::open(journalPath());
        QVERIFY2(!again.problem, qPrintable(problemText(again.problem)));
        QCOMPARE(again.journal->record(threeCopies)->copies, 3);
        QCOMPARE(again.journal->record(later)->copies, 1);
        // One record from each earlier run and one with three copies: neither opening the file
        // again nor the foreign insert lost a row.
        QCOMPARE(again.journal->allRecords().size(), 3);
    }

    // One automatic record per display and printing, ever; manual prints add their own.
    void anAutomaticPairIsJournaledOnce()
    {
        auto opened = PrintJournal::open(journalPath());
        PrintJournal &journal = *opened.journal;
        const QDateTime at = QDateTime::currentDateTimeUtc();
        PrintRecord first = automaticRecord(7, 50, at);
        QVERIFY(journal.insert(first));
        // Same display and same printing as first. The refusal is a return value of false, and the
        // journal goes on taking records afterwards.
        PrintRecord twice = automaticRecord(7, 50, at);
        QVERIFY(!journal.insert(twice));
        // The pair is what counts: the same printing on another display is a record of its own.
        PrintRecord otherDisplay = automaticRecord(8, 50, at);
        QVERIFY(journal.insert(otherDisplay));
        for (int press = 0; press < 2; ++press) {
            PrintRecord manual = automaticRecord(7, 50, at);
            manual.kind = PrintRecord::Kind::Manual;
            QVERIFY(journal.insert(manual));
        }
        // The automatic ones are 7/50 and 8/50; with the two manual prints that makes four in all.
        QCOMPARE(journal.automaticRecords().size(), 2);
        QCOMPARE(journal.allRecords().size(), 4);
        // All four records carry the same time, so a manual one in front shows that the later
        // insert is listed first.
        QCOMPARE(journal.allRecords().first().kind, PrintRecord::Kind::Manual);
    }

    void oldSettledRecordsArePurged()
    {
        auto opened = PrintJournal::open(journalPath());
        PrintJournal &journal = *opened.journal;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // One day past the limit of 30 days used below, so that age alone would let these records
        // go.
        const QDateTime old = now.addDays(-31);
        const QList<std::pair<PrintRecord::State, QDateTime>> cases{
            {PrintRecord::State::Printed, old},   {PrintRecord::State::Failed, old},
            {PrintRecord::State::Cancelled, old}, {PrintRecord::State::Queued, old},
            {PrintRecord::State::Printed, now},   {PrintRecord::State::Retrying, old},
        };
        qint64 printing = 1;
        // The printing ids follow the list: 1 to 3 are old and settled, 4 is old but queued, 5 is
        // printed but new, 6 is old but waiting for a retry.
        for (const auto &[state, at] : cases) {
            PrintRecord record = automaticRecord(7, printing++, at);
            record.state = state;
            QVERIFY2(journal.insert(record), qPrintable(journal.lastError()));
            QVERIFY(journal.storeTicket(record.id, "pdf"));
        }
        // Only 1, 2 and 3 are both old and settled. Purging 4 or 6 would lose a ticket that has
        // yet to come out.
        QCOMPARE(journal.purgeOlderThan(now.addDays(-30)), 3);
        QList<qint64> left;
        for (const PrintRecord &record : journal.allRecords())
            left.append(record.printingId);
        // Newest insert first, hence descending.
        QCOMPARE(left, (QList<qint64>{6, 5, 4}));
        // The tickets of purged records go with them.
        QCOMPARE(journal.ticket(1), std::nullopt);
        // ticket() takes a record id, not a printing id. The two agree here because the file is
        // new and its record ids count up from 1 just as the printing ids do.
        QCOMPARE(journal.ticket(4), std::optional(QByteArray("pdf")));
    }

    void aDamagedFileIsMovedAsideAndANewJournalStarted_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a database") << QByteArray("this is not a journal\n").repeated(200);
        // The explicit 16 keeps the zero byte that ends SQLite's signature. With the 84 bytes
        // added below, the file is 100 bytes long, just the size of a database header, with a
        // valid beginning and nothing usable after it.
        QByteArray header("SQLite format 3\0", 16);
        QTest::newRow("truncated database") << header + QByteArray(84, '\xff');
    }

    void aDamagedFileIsMovedAsideAndANewJournalStarted()
    {
        QFETCH(QByteArray, content);
        QFile damaged(journalPath());
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(content);
        damaged.close();

        auto opened = PrintJournal::open(journalPath());
        // A problem and a working journal come back together: the problem tells what happened to
        // the old file, and the journal is there to be used all the same.
        QVERIFY(opened.journal);
        QVERIFY(!opened.journal->isInMemory());
        QVERIFY(problemText(opened.problem).contains(u"moved to"_s));
        const QStringList aside =
            QDir(m_folder.path()).entryList({u"print_journal.corrupt-*.sqlite"_s}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(m_folder.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The damaged file is set aside byte for byte, so whatever can still be read from it is
        // not lost.
        QCOMPARE(kept.readAll(), content);

        PrintRecord record = automaticRecord(7, 1, QDateTime::currentDateTimeUtc());
        QVERIFY(opened.journal->insert(record));
        QCOMPARE(opened.journal->allRecords().size(), 1);
    }

    void anUnusableFolderMeansAJournalInMemory()
    {
        // A file where the folder should be: no user, root included, can create the journal.
        QFile blocker(m_folder.filePath(u"data"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The path leads through data, which is a file, so neither the folder nor the database can
        // be made.
        auto opened = PrintJournal::open(m_folder.filePath(u"data/print_journal.sqlite"_s));
        QVERIFY(opened.journal);
        // The journal in memory takes records like any other, so isInMemory() and the reported
        // problem are what tell a caller that nothing will outlast this run.
        QVERIFY(opened.journal->isInMemory());
        QVERIFY(problemText(opened.problem).contains(u"memory"_s));
        PrintRecord record = automaticRecord(7, 1, QDateTime::currentDateTimeUtc());
        QVERIFY(opened.journal->insert(record));
        QCOMPARE(opened.journal->automaticRecords().size(), 1);
    }
};

// SQLite and file access need only a core application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPrintJournal)
#include "tst_print_journal.moc"
