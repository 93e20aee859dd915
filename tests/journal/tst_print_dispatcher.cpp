/*
 * Runs a real TicketPipeline against a scripted backend and counts the jobs, downloads and log
 * lines that come of it. A run of the program is one startProgram() call, so a restart is a record
 * left in the journal before that call, and two runs are two calls on the same path. The pipeline
 * works asynchronously: the tests first wait for a sign that it has acted (a job, a state, a log
 * line) and only then compare exact counts.
 */
#include "tickets/ticket_pipeline.h"
#include "journal/print_journal.h"
#include "screen_fixture.h"
#include "sized_pdf.h"
#include "task_wait.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

// Lets the test table carry an optional page size as a column. The macro has to stand outside
// every namespace.
Q_DECLARE_METATYPE(std::optional<QSizeF>)

namespace {

// Both ids reappear as literals in the route, the order text and the expected warning ("ticket 31
// (order #31) of display 7"), so a change here has to be made there too.
constexpr qint64 displayId = 7;
constexpr qint64 printingId = 31;
// Begins like a PDF but holds no page, so it can be stored, served and printed as a ticket while
// its page size cannot be read. The page size test relies on that.
const QByteArray ticketPdf = "%PDF-1.4 kept ticket\n%%EOF\n";

PrintingRow toPrint()
{
    PrintingRow row;
    row.id = printingId;
    row.order = u"#31"_s;
    row.status = u"to_print"_s;
    return row;
}

} // namespace

// What a dispatcher finds in its journal when the program starts again after a stop at any
// moment, and two runs sharing one journal file. The printing service is the in-memory one; the
// journal is a real file.
class TestTicketPipeline : public QObject
{
    Q_OBJECT

private:
    // Pipelines are built on its backend and printing service. They are locals of the test
    // functions, so they are gone before cleanup() resets it.
    std::unique_ptr<ScreenFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;

    [[nodiscard]] QString journalPath() const
    {
        return m_folder->filePath(u"print_journal.sqlite"_s);
    }

    // Each call gives an independent pipeline on the same journal file. The timings are set before
    // open(), so that work taken up from the journal already runs on them.
    [[nodiscard]] std::unique_ptr<TicketPipeline> startProgram()
    {
        auto dispatcher =
            std::make_unique<TicketPipeline>(*m_fixture->backend, m_fixture->printing);
        TicketPipeline::Timings timings;
        // The single delay serves every retry: the page size test gets its third job with it, well
        // within the five seconds that the QTRY macros wait by default.
        timings.retryDelays = {30ms};
        timings.fastWatchInterval = 20ms;
        dispatcher->setTimings(timings);
        dispatcher->open(journalPath());
        return dispatcher;
    }

    // A record left by an earlier run, with its ticket kept.
    void leaveRecord(const QString &state, const QDateTime &createdAt, int jobId = 0)
    {
        auto opened = PrintJournal::open(journalPath());
        PrintRecord record;
        record.displayId = displayId;
        record.printingId = printingId;
        record.order = u"#31"_s;
        record.printerUrl = u"pdf-a"_s;
        record.jobId = jobId;
        record.createdAt = createdAt;
        record.updatedAt = createdAt;
        // insert() writes the new row's id into record, so it has to come before storeTicket() and
        // the UPDATE, which both use that id.
        QVERIFY(opened.journal->insert(record));
        QVERIFY(opened.journal->storeTicket(record.id, ticketPdf));
        // Written as text, as a newer program could have written it.
        const QString connection = u"seed"_s;
        {
            // The inner scope ends the query and this handle before removeDatabase(), which
            // requires that nothing uses the connection any more.
            QSqlDatabase raw = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            raw.setDatabaseName(journalPath());
            QVERIFY(raw.open());
            QSqlQuery query(raw);
            query.prepare(u"UPDATE prints SET state = ? WHERE id = ?"_s);
            query.addBindValue(state);
            query.addBindValue(record.id);
            QVERIFY(query.exec());
        }
        QSqlDatabase::removeDatabase(connection);
    }

    // Gives the first record listed, or nothing for an empty journal. The first is enough because
    // these tests journal a single printing.
    [[nodiscard]] std::optional<PrintRecord> recordIn(TicketPipeline &dispatcher)
    {
        const QList<PrintRecord> records = TestSupport::waitForTask(dispatcher.records());
        if (records.isEmpty())
            return std::nullopt;
        return records.constFirst();
    }

    [[nodiscard]] int jobCount() const { return int(m_fixture->printing.receivedJobs().size()); }

private Q_SLOTS:
    // Runs before each test function and each data row, so job counts, request counts and log
    // lines start from nothing and the journal path is free.
    void init()
    {
        m_fixture = std::make_unique<ScreenFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        m_folder = std::make_unique<QTemporaryDir>();
        m_fixture->printing.setPrinters({PrinterEntry{u"pdf-a"_s, u"PDF A"_s}});
        m_fixture->server->setRoute("/admin/printings/31/print.pdf",
                                    ScriptedResponse::withBody(ticketPdf, "application/pdf"));
    }

    void cleanup()
    {
        m_fixture.reset();
        m_folder.reset();
    }

    // An empty logged means that no log line is waited for. A state that stateFromName() does not
    // know is not compared, so such a row is judged by its log line and job count.
    void whatARestartDoesWithARecord_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("ageInHours");
        QTest::addColumn<QString>("expectedState");
        QTest::addColumn<int>("expectedJobs");
        QTest::addColumn<QString>("logged");
        QTest::newRow("downloaded, state not yet written")
            << u"downloading"_s << 0 << u"printed"_s << 1 << QString();
        QTest::newRow("waiting for a try") << u"retrying"_s << 1 << u"printed"_s << 1 << QString();
        QTest::newRow("stopped while handing over")
            << u"submitting"_s << 0 << u"printed"_s << 1 << u"may print twice"_s;
        QTest::newRow("waiting longer than a day")
            << u"retrying"_s << 25 << u"failed"_s << 0 << u"is given up"_s;
        QTest::newRow("a state of a newer program")
            << u"reprinting_elsewhere"_s << 0 << u"reprinting_elsewhere"_s << 0
            << u"does not know"_s;
    }

    void whatARestartDoesWithARecord()
    {
        QFETCH(QString, state);
        QFETCH(int, ageInHours);
        QFETCH(QString, expectedState);
        QFETCH(int, expectedJobs);
        QFETCH(QString, logged);
        // The age counts back from now: 1 makes the record 3600 seconds old, 25 makes it 90000,
        // which is past the day a ticket may wait.
        leaveRecord(state, QDateTime::currentDateTimeUtc().addSecs(-3600 * ageInHours));

        auto dispatcher = startProgram();
        // For a row that expects no job, this wait shows that the record has been dealt with.
        // Without it the count of 0 below could pass merely because nothing had happened yet.
        if (!logged.isEmpty())
            QTRY_VERIFY(!m_fixture->logged(LogLevel::Warning, logged).isEmpty() ||
                        !m_fixture->logged(LogLevel::Error, logged).isEmpty());
        if (expectedJobs > 0)
            QTRY_COMPARE(jobCount(), expectedJobs);
        const auto expected = PrintRecord::stateFromName(expectedState);
        if (expected)
            QTRY_COMPARE(recordIn(*dispatcher)->state, *expected);
        // Compared again after the state has settled, to catch a second job sent in the meantime.
        QCOMPARE(jobCount(), expectedJobs);
        if (expectedJobs > 0)
            QCOMPARE(m_fixture->printing.receivedJobs().first().documents.first(), ticketPdf);
        // Whatever happened, the printing is not taken on again when it is listed.
        QVERIFY(!dispatcher->requestAutomatic(displayId, toPrint()));
        // The route would serve the same bytes as the kept ticket, so only the request count tells
        // that the job was printed from the journal.
        QCOMPARE(m_fixture->requestCount("/admin/printings/31/print.pdf"), 0);
    }

    // Two runs of the program on one journal file (a second start while one runs): the
    // printing comes out of the one that journaled it first.
    void twoRunsOnOneJournalPrintOnce()
    {
        // Both open the journal while it is empty, so second cannot learn of the printing at its
        // start.
        auto first = startProgram();
        auto second = startProgram();
        first->setDisplayPrinter(displayId, u"pdf-a"_s);
        second->setDisplayPrinter(displayId, u"pdf-a"_s);
        QVERIFY(first->requestAutomatic(displayId, toPrint()));
        QTRY_COMPARE(jobCount(), 1);
        QTRY_COMPARE(recordIn(*first)->state, PrintRecord::State::Printed);

        // The request is accepted at first, unlike after a restart, where the record is already
        // known. That another run has the printing shows only later, as the warning waited for
        // next.
        QVERIFY(second->requestAutomatic(displayId, toPrint()));
        QTRY_COMPARE(
            m_fixture->logged(LogLevel::Warning, u"already taken on by another run"_s).size(), 1);
        QCOMPARE(jobCount(), 1);
        QCOMPARE(m_fixture->requestCount("/admin/printings/31/print.pdf"), 1);
    }

    // A ticket's job carries the size of its first page, so that it comes out at that size; a
    // ticket that cannot be read as a PDF goes without (fitted to the paper), which is said
    // once however often it is tried.
    void theTicketsPageSizeGoesWithEveryTry_data()
    {
        QTest::addColumn<QByteArray>("ticket");
        QTest::addColumn<std::optional<QSizeF>>("pageSize");
        // PDF sizes are in points, 72 to the inch: 80 x 106 mm is about 226.8 x 300.5 points.
        const double mm = SizedPdf::pointsPerMillimetre;
        QTest::newRow("80 x 106 mm ticket")
            << SizedPdf::make(QSizeF(80 * mm, 106 * mm), u"TICKET"_s)
            << std::optional(QSizeF(80 * mm, 106 * mm));
        QTest::newRow("not readable as a PDF") << ticketPdf << std::optional<QSizeF>();
    }
    void theTicketsPageSizeGoesWithEveryTry()
    {
        QFETCH(QByteArray, ticket);
        QFETCH(std::optional<QSizeF>, pageSize);
        m_fixture->server->setRoute("/admin/printings/31/print.pdf",
                                    ScriptedResponse::withBody(ticket, "application/pdf"));
        // Every job is aborted at the printer, so the ticket is tried again and again.
        for (int jobId = 1; jobId <= 10; ++jobId)
            m_fixture->printing.setJobState(jobId, PrintJobState::Aborted);
        // The abort states are keyed by job id and set beforehand, so each job meets its state as
        // soon as it is handed over. Ten ids leave room beyond the three jobs waited for.
        auto dispatcher = startProgram();
        dispatcher->setDisplayPrinter(displayId, u"pdf-a"_s);
        QVERIFY(dispatcher->requestAutomatic(displayId, toPrint()));
        // Three jobs are a first try and two retries, enough to show a size lost on a retry or a
        // warning repeated with each one.
        QTRY_VERIFY(jobCount() >= 3);

        for (const auto &received : m_fixture->printing.receivedJobs()) {
            const std::optional<QSizeF> sent = received.job.documentPageSize;
            QCOMPARE(sent.has_value(), pageSize.has_value());
            // A hundredth of a point is allowed for rounding, since the size is read back out of
            // the PDF.
            if (sent)
                QVERIFY(qAbs(sent->width() - pageSize->width()) < 0.01 &&
                        qAbs(sent->height() - pageSize->height()) < 0.01);
        }
        const QStringList warned =
            m_fixture->logged(LogLevel::Warning, u"cannot be read as a PDF"_s);
        QCOMPARE(warned.size(), pageSize ? 0 : 1);
        if (!pageSize)
            QCOMPARE(warned.constFirst(), u"The page size of ticket 31 (order #31) of display 7 "
                                          "cannot be read as a PDF; it is fitted to the printer's "
                                          "paper"_s);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included below
// it, under this file's own base name.
QTEST_GUILESS_MAIN(TestTicketPipeline)
#include "tst_print_dispatcher.moc"
