#include "tickets/ticket_pipeline.h"

#include "journal/print_journal.h"
#include "printing/memory_printing_service.h"

#include "log_capture.h"
#include "problem_text.h"
#include "scripted_tickets.h"
#include "sized_pdf.h"
#include "task_wait.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

constexpr qint64 displayId = 7;
constexpr qint64 printingId = 31;
const QString printerA = u"pdf-a"_s;

PrintingRow toPrint(qint64 id = printingId)
{
    PrintingRow row;
    row.id = id;
    row.order = u"#%1"_s.arg(id);
    row.status = u"to_print"_s;
    return row;
}

// A ticket whose one word names its printing, so that what came out tells which it was.
QByteArray ticketOf(qint64 id)
{
    return SizedPdf::make(
        QSizeF(80 * SizedPdf::pointsPerMillimetre, 100 * SizedPdf::pointsPerMillimetre),
        u"T%1"_s.arg(id));
}

const QByteArray signInPage = "<!DOCTYPE html>\n<html><head><title>Iniciar sesión</title>"
                              "</head><body><form action=\"/login\"></form></body></html>\n";

} // namespace

// The ticket pipeline on its own, without a network: tickets served by the test, the printing
// service in memory, the journal a real file. What a restart finds, tickets that are not PDFs,
// the order of tickets listed together, and jobs that fail at the printer.
class TestTicketPipeline : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<MemoryPrintingService> m_printing;
    std::unique_ptr<ScriptedTickets> m_tickets;

    [[nodiscard]] QString journalPath() const
    {
        return m_folder->filePath(u"print_journal.sqlite"_s);
    }

    [[nodiscard]] std::unique_ptr<TicketPipeline> startProgram()
    {
        auto pipeline = std::make_unique<TicketPipeline>(m_tickets->download(), *m_printing);
        TicketPipeline::Timings timings;
        timings.retryDelays = {30ms};
        timings.watch.fastInterval = 10ms;
        timings.watch.slowInterval = 10ms;
        pipeline->setTimings(timings);
        pipeline->open(journalPath());
        return pipeline;
    }

    [[nodiscard]] QStringList logged(LogLevel level, const QString &text) const
    {
        return m_log->logged(level, text);
    }

    // A record left by an earlier run, with its ticket kept, in a state written as text (as a
    // newer program could have written it).
    void leaveRecord(const QString &state, const QDateTime &createdAt, int jobId = 0,
                     bool withTicket = true, const QDateTime &nextAttemptAt = {})
    {
        auto opened = PrintJournal::open(journalPath());
        PrintRecord record;
        record.displayId = displayId;
        record.printingId = printingId;
        record.order = u"#31"_s;
        record.printerUrl = printerA;
        record.jobId = jobId;
        record.createdAt = createdAt;
        record.updatedAt = createdAt;
        record.nextAttemptAt = nextAttemptAt;
        QVERIFY(opened.journal->insert(record));
        if (withTicket)
            QVERIFY(opened.journal->storeTicket(record.id, ticketOf(printingId)));
        const QString connection = u"seed"_s;
        {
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

    [[nodiscard]] static std::optional<PrintRecord> recordOf(TicketPipeline &pipeline,
                                                             qint64 printing = printingId)
    {
        const QList<PrintRecord> records = TestSupport::waitForTask(pipeline.records());
        for (const PrintRecord &record : records) {
            if (record.printingId == printing)
                return record;
        }
        return std::nullopt;
    }

    // Jobs whose document reached the printer, and jobs made at all.
    [[nodiscard]] int jobCount() const { return int(m_printing->receivedJobs().size()); }
    [[nodiscard]] int createdJobCount() const
    {
        return jobCount() + int(m_printing->unsentJobs().size());
    }

    // The printings whose tickets reached the printer, in the order they did.
    [[nodiscard]] QList<qint64> printedOrder(const QList<qint64> &ids) const
    {
        QList<qint64> order;
        for (const auto &received : m_printing->receivedJobs()) {
            for (const qint64 id : ids) {
                if (received.documents.constLast() == ticketOf(id))
                    order.append(id);
            }
        }
        return order;
    }

private Q_SLOTS:
    void init()
    {
        m_log = std::make_unique<LogCapture>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_printing = std::make_unique<MemoryPrintingService>();
        m_printing->setPrinters({PrinterEntry{printerA, u"PDF A"_s}});
        m_tickets = std::make_unique<ScriptedTickets>();
        m_tickets->serve(printingId, ticketOf(printingId));
    }

    void cleanup()
    {
        m_tickets.reset();
        m_printing.reset();
        m_folder.reset();
        m_log.reset();
    }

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
        QTest::newRow("job sent, then no longer known to the printing system")
            << u"sending"_s << 0 << u"printed"_s << 0 << u"no longer knows job"_s;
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
        leaveRecord(state, QDateTime::currentDateTimeUtc().addSecs(-3600 * ageInHours));

        auto pipeline = startProgram();
        if (!logged.isEmpty())
            QTRY_VERIFY(!this->logged(LogLevel::Warning, logged).isEmpty() ||
                        !this->logged(LogLevel::Error, logged).isEmpty());
        if (expectedJobs > 0)
            QTRY_COMPARE(jobCount(), expectedJobs);
        if (const auto expected = PrintRecord::stateFromName(expectedState))
            QTRY_COMPARE(recordOf(*pipeline)->state, *expected);
        QCOMPARE(jobCount(), expectedJobs);
        if (expectedJobs > 0)
            QCOMPARE(m_printing->receivedJobs().first().documents.first(), ticketOf(printingId));
        // Whatever happened, the printing is not taken on again when it is listed.
        QVERIFY(!pipeline->requestAutomatic(displayId, toPrint()));
        QCOMPARE(m_tickets->requestCount(printingId), 0);
    }

    // A job handed over before the stop is followed to its end even when its kept bytes are
    // gone: they would only be needed to send it again.
    void aJobSentBeforeTheStopIsFollowedWithoutItsBytes()
    {
        leaveRecord(u"queued"_s, QDateTime::currentDateTimeUtc(), 0, false);
        auto pipeline = startProgram();
        QTRY_COMPARE(recordOf(*pipeline)->state, PrintRecord::State::Printed);
        QCOMPARE(jobCount(), 0);
        QVERIFY(logged(LogLevel::Error, u"is missing"_s).isEmpty());
        QCOMPARE(logged(LogLevel::Warning, u"its job is followed as it is"_s).size(), 1);
    }

    // A ticket an earlier run left pausing before its next try holds none of its display's
    // new tickets back, and goes as soon as a printer is chosen on its display.
    void aTicketPausingAcrossARestartHoldsNoOneBack()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        leaveRecord(u"retrying"_s, now, 0, true, now.addSecs(3600));
        m_tickets->serve(32, ticketOf(32));
        TicketPipeline pipeline(m_tickets->download(), *m_printing);
        // The printer the display had already restored when the journal opened.
        pipeline.setDisplayPrinter(displayId, printerA);
        VERIFY_OK(pipeline.open(journalPath()));

        QVERIFY(pipeline.requestAutomatic(displayId, toPrint(32)));
        QTRY_COMPARE(recordOf(pipeline, 32)->state, PrintRecord::State::Printed);
        QCOMPARE(printedOrder({31, 32}), QList<qint64>{32});
        QCOMPARE(recordOf(pipeline, 31)->state, PrintRecord::State::Retrying);

        pipeline.setDisplayPrinter(displayId, printerA);
        QTRY_COMPARE(recordOf(pipeline, 31)->state, PrintRecord::State::Printed);
        QCOMPARE(printedOrder({31, 32}), QList<qint64>({32, 31}));
    }

    // Two runs of the program on one journal file (a second start while one runs): the
    // printing comes out of the one that journaled it first.
    void twoRunsOnOneJournalPrintOnce()
    {
        auto first = startProgram();
        auto second = startProgram();
        first->setDisplayPrinter(displayId, printerA);
        second->setDisplayPrinter(displayId, printerA);
        QVERIFY(first->requestAutomatic(displayId, toPrint()));
        QTRY_COMPARE(jobCount(), 1);
        QTRY_COMPARE(recordOf(*first)->state, PrintRecord::State::Printed);

        QVERIFY(second->requestAutomatic(displayId, toPrint()));
        QTRY_COMPARE(logged(LogLevel::Warning, u"already taken on by another run"_s).size(), 1);
        QCOMPARE(jobCount(), 1);
        QCOMPARE(m_tickets->requestCount(printingId), 1);
    }

    // An answer with status 200 that is not a PDF (an expired session's sign-in page) counts
    // as a failed download: it never reaches the printer, the log says what came, and the
    // printing is downloaded again when it is listed again.
    void aTicketThatIsNotAPdfNeverReachesThePrinter_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("said");
        QTest::newRow("a sign-in page")
            << signInPage << QByteArray("text/html; charset=utf-8")
            << u"(it has no PDF header; text/html; charset=utf-8, 115 bytes: \"<!DOCTYPE html> "
               "<html><head><title>Iniciar sesión</title></head><body><form acti\")"_s;
        QTest::newRow("a PDF header over nothing")
            << QByteArray("%PDF-1.4\n%%EOF\n") << QByteArray("application/pdf")
            << u"(the PDF reader cannot open it; application/pdf, 15 bytes: \"%PDF-1.4 %%EOF \")"_s;
        QTest::newRow("an empty answer")
            << QByteArray() << QByteArray("application/pdf")
            << u"(the answer is empty; application/pdf, 0 bytes: \"\")"_s;
    }

    void aTicketThatIsNotAPdfNeverReachesThePrinter()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, said);
        m_tickets->serve(printingId, body, 200, contentType);
        auto pipeline = startProgram();
        pipeline->setDisplayPrinter(displayId, printerA);

        QVERIFY(pipeline->requestAutomatic(displayId, toPrint()));
        QTRY_COMPARE(recordOf(*pipeline)->state, PrintRecord::State::DownloadFailed);
        QCOMPARE(createdJobCount(), 0);
        QCOMPARE(jobCount(), 0);
        const QStringList errors = logged(LogLevel::Error, u"is not a PDF"_s);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.constFirst(),
                 u"The ticket of printing 31 (order #31) of display 7 is not a PDF "_s + said);
        QVERIFY(!pipeline->isTaken(displayId, printingId));

        // Listed again, now with its PDF: printed once.
        m_tickets->serve(printingId, ticketOf(printingId));
        QVERIFY(pipeline->requestAutomatic(displayId, toPrint()));
        QTRY_COMPARE(recordOf(*pipeline)->state, PrintRecord::State::Printed);
        QVERIFY(!pipeline->requestAutomatic(displayId, toPrint()));
        QCOMPARE(jobCount(), 1);
        QCOMPARE(m_printing->receivedJobs().constFirst().documents.constLast(),
                 ticketOf(printingId));
        QCOMPARE(m_tickets->requestCount(printingId), 2);
    }

    // Tickets listed together come out in ascending printing id, whatever order their
    // downloads end in.
    void ticketsListedTogetherComeOutInPrintingOrder_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {1u, 2u, 3u, 4u, 5u})
            QTest::newRow(qPrintable(u"downloads ending in order %1"_s.arg(seed))) << seed;
    }

    void ticketsListedTogetherComeOutInPrintingOrder()
    {
        QFETCH(quint32, seed);
        QList<qint64> ids;
        for (qint64 id = 1001; id <= 1020; ++id) {
            ids.append(id);
            m_tickets->serve(id, ticketOf(id));
            m_tickets->hold(id);
        }
        auto pipeline = startProgram();
        pipeline->setDisplayPrinter(displayId, printerA);
        // The backend lists the newest first.
        for (auto id = ids.crbegin(); id != ids.crend(); ++id)
            QVERIFY(pipeline->requestAutomatic(displayId, toPrint(*id)));
        QTRY_COMPARE(m_tickets->waitingCount(), 20);

        QList<qint64> finishing = ids;
        QRandomGenerator random(seed);
        std::shuffle(finishing.begin(), finishing.end(), random);
        for (const qint64 id : std::as_const(finishing)) {
            m_tickets->release(id);
            QTest::qWait(1);
        }
        QTRY_COMPARE(jobCount(), 20);
        QCOMPARE(printedOrder(ids), ids);
    }

    // A ticket waits for an earlier one only while that one is being downloaded: one whose
    // download fails holds no one back, and prints later, once, when it is listed again.
    void aFailedDownloadHoldsNoOneBack()
    {
        for (const qint64 id : {1, 2, 3}) {
            m_tickets->serve(id, ticketOf(id));
            m_tickets->hold(id);
        }
        m_tickets->failWith(1, u"Connection refused"_s);
        auto pipeline = startProgram();
        pipeline->setDisplayPrinter(displayId, printerA);
        for (const qint64 id : {1, 2, 3})
            QVERIFY(pipeline->requestAutomatic(displayId, toPrint(id)));

        m_tickets->release(3);
        m_tickets->release(2);
        // Both kept, and both waiting for the first, still on its way.
        QTRY_COMPARE(recordOf(*pipeline, 2)->state, PrintRecord::State::Pending);
        QTRY_COMPARE(recordOf(*pipeline, 3)->state, PrintRecord::State::Pending);
        QCOMPARE(createdJobCount(), 0);

        m_tickets->release(1);
        QTRY_COMPARE(jobCount(), 2);
        QCOMPARE(printedOrder({1, 2, 3}), QList<qint64>({2, 3}));
        QTRY_COMPARE(recordOf(*pipeline, 1)->state, PrintRecord::State::DownloadFailed);

        m_tickets->serve(1, ticketOf(1));
        QVERIFY(pipeline->requestAutomatic(displayId, toPrint(1)));
        QTRY_COMPARE(jobCount(), 3);
        QCOMPARE(printedOrder({1, 2, 3}), QList<qint64>({2, 3, 1}));
    }

    // The job's id is on the disk before its document goes: a run stopped in between finds
    // the job by its id.
    void theJobIdIsJournaledBeforeTheDocumentGoes()
    {
        m_printing->setSendingsHeld(true);
        auto pipeline = startProgram();
        pipeline->setDisplayPrinter(displayId, printerA);
        QVERIFY(pipeline->requestAutomatic(displayId, toPrint()));
        QTRY_COMPARE(createdJobCount(), 1);
        QTRY_COMPARE(recordOf(*pipeline)->state, PrintRecord::State::Sending);
        QVERIFY(recordOf(*pipeline)->jobId > 0);
        QCOMPARE(jobCount(), 0);

        m_printing->releaseSendings();
        QTRY_COMPARE(recordOf(*pipeline)->state, PrintRecord::State::Printed);
        QCOMPARE(jobCount(), 1);
    }

    // A stop waits for the hand-overs in progress: one is counted from its hand-over until its
    // document went or its sending failed, and the end of the last one is told.
    void aHandOverIsCountedUntilItsDocumentGoesOrFails_data()
    {
        QTest::addColumn<bool>("sendingFails");
        QTest::newRow("document sent") << false;
        QTest::newRow("sending failed") << true;
    }

    void aHandOverIsCountedUntilItsDocumentGoesOrFails()
    {
        QFETCH(bool, sendingFails);
        m_printing->setSendingsHeld(true);
        if (sendingFails)
            m_printing->setSendFailure(u"the printer went away"_s);
        auto pipeline = startProgram();
        QSignalSpy ended(pipeline.get(), &TicketPipeline::handOversEnded);
        // What the pipeline counts when it tells the end (a retry may start right after).
        QList<int> countedAtTheEnd;
        connect(pipeline.get(), &TicketPipeline::handOversEnded, this,
                [&] { countedAtTheEnd.append(pipeline->handOversInProgress()); });
        QCOMPARE(pipeline->handOversInProgress(), 0);
        pipeline->setDisplayPrinter(displayId, printerA);
        QVERIFY(pipeline->requestAutomatic(displayId, toPrint()));
        QTRY_COMPARE(recordOf(*pipeline)->state, PrintRecord::State::Sending);
        QCOMPARE(pipeline->handOversInProgress(), 1);
        QCOMPARE(ended.size(), 0);

        m_printing->releaseSendings();
        QTRY_VERIFY(ended.size() >= 1);
        QCOMPARE(countedAtTheEnd.first(), 0);
        if (!sendingFails)
            QTRY_COMPARE(recordOf(*pipeline)->state, PrintRecord::State::Printed);
        else // the failed hand-over is tried again
            QTRY_VERIFY(recordOf(*pipeline)->attempts >= 2);
    }

    // A job stopped by its own errors is a failed print: cancelled, said with its id and the
    // printing system's reasons, and the ticket goes again from its kept bytes.
    void aJobStoppedWithErrorsIsCancelledAndTriedAgain()
    {
        auto pipeline = startProgram();
        pipeline->setDisplayPrinter(displayId, printerA);
        connect(m_printing.get(), &MemoryPrintingService::jobReceived, this, [this](int index) {
            if (index == 0)
                m_printing->setJobStatus(m_printing->receivedJobs().at(index).jobId,
                                         JobStatus{PrintJobState::Stopped,
                                                   {u"job-completed-with-errors"_s},
                                                   u"Job stopped due to filter errors"_s});
        });
        QVERIFY(pipeline->requestAutomatic(displayId, toPrint()));
        QTRY_COMPARE(recordOf(*pipeline)->state, PrintRecord::State::Printed);

        QCOMPARE(jobCount(), 2);
        const int firstJob = m_printing->receivedJobs().constFirst().jobId;
        QCOMPARE(m_printing->cancelledJobs(), QList<int>({firstJob}));
        QCOMPARE(recordOf(*pipeline)->attempts, 2);
        QCOMPARE(m_tickets->requestCount(printingId), 1);
        const QStringList errors = logged(LogLevel::Error, u"with errors"_s);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.constFirst().contains(u"job %1 "_s.arg(firstJob)) &&
                     errors.constFirst().contains(u"job-completed-with-errors"_s) &&
                     errors.constFirst().contains(u"is tried again"_s),
                 qPrintable(errors.constFirst()));
    }

    // A job that waits because its queue is stopped is followed until it prints, never
    // cancelled or sent again.
    void aJobInAStoppedQueueKeepsWaiting()
    {
        auto pipeline = startProgram();
        pipeline->setDisplayPrinter(displayId, printerA);
        connect(m_printing.get(), &MemoryPrintingService::jobReceived, this, [this](int index) {
            m_printing->setJobStatus(m_printing->receivedJobs().at(index).jobId,
                                     JobStatus{PrintJobState::Stopped, {u"printer-stopped"_s}, {}});
        });
        QVERIFY(pipeline->requestAutomatic(displayId, toPrint()));
        QTRY_COMPARE(jobCount(), 1);
        const int jobId = m_printing->receivedJobs().constFirst().jobId;
        const int asked = m_printing->jobStatusCount();
        QTRY_VERIFY(m_printing->jobStatusCount() >= asked + 5);
        QCOMPARE(recordOf(*pipeline)->state, PrintRecord::State::Queued);
        QVERIFY(m_printing->cancelledJobs().isEmpty());

        m_printing->setJobStatus(jobId, JobStatus{PrintJobState::Completed, {}, {}});
        QTRY_COMPARE(recordOf(*pipeline)->state, PrintRecord::State::Printed);
        QCOMPARE(jobCount(), 1);
    }

    // Choosing a printer sends at once the tickets that waited for one.
    void ticketsWaitingForAPrinterGoWhenOneIsChosen()
    {
        TicketPipeline::Timings slow;
        auto pipeline = std::make_unique<TicketPipeline>(m_tickets->download(), *m_printing);
        slow.retryDelays = {std::chrono::hours(1)};
        pipeline->setTimings(slow);
        pipeline->open(journalPath());
        QVERIFY(pipeline->requestAutomatic(displayId, toPrint()));
        QTRY_COMPARE(recordOf(*pipeline)->state, PrintRecord::State::Retrying);
        QCOMPARE(jobCount(), 0);

        pipeline->setDisplayPrinter(displayId, printerA);
        QTRY_COMPARE(jobCount(), 1);
        QCOMPARE(m_printing->receivedJobs().constFirst().job.printerUrl, printerA);
    }
};

QTEST_GUILESS_MAIN(TestTicketPipeline)
#include "tst_ticket_pipeline.moc"
