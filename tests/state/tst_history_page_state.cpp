#include "backend_endpoints.h"
#include "sized_pdf.h"
#include "tickets/ticket_pipeline.h"
#include "journal/print_journal.h"
#include "problem_text.h"
#include "program_fixture.h"
#include "state/history_list_model.h"
#include "state/history_page_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

const QByteArray displaysPath = BackendPaths::displays(10);
const QByteArray ticketPdf = SizedPdf::ticket(QStringLiteral("history ticket"));

PrintRecord record(const QString &order, PrintRecord::State state,
                   PrintRecord::Kind kind = PrintRecord::Kind::Automatic,
                   const QDateTime &updatedAt = QDateTime::currentDateTimeUtc())
{
    PrintRecord record;
    record.kind = kind;
    record.displayId = 1;
    record.printingId = order.mid(1).toLongLong();
    record.order = order;
    record.printerUrl = u"caja"_s;
    record.state = state;
    record.createdAt = updatedAt;
    record.updatedAt = updatedAt;
    return record;
}

// The orders of the rows shown, top to bottom.
QStringList shownOrders(const HistoryListModel &model)
{
    QStringList orders;
    for (int row = 0; row < model.rowCount(); ++row)
        orders.append(model.index(row).data(HistoryListModel::OrderRole).toString());
    return orders;
}

QString shownStatusOf(const HistoryListModel &model, const QString &order)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row).data(HistoryListModel::OrderRole).toString() == order)
            return model.index(row).data(HistoryListModel::StatusRole).toString();
    }
    return {};
}

} // namespace

// The history page over a real journal file: what each record's state reads as, the order of
// the rows, the switch "Solo problemas", the list following the pipeline's writes, the names
// of displays and printers, and the row's reprint through the pipeline.
class TestHistoryPageState : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TicketPipeline> m_pipeline;
    std::unique_ptr<HistoryPageState> m_page;

    ProgramFixture &fixture() { return *m_fixture; }

    [[nodiscard]] QString journalPath() const
    {
        return m_folder->filePath(u"print_journal.sqlite"_s);
    }

    // Writes the records into the journal file as an earlier run would have; yields their ids.
    QList<qint64> journal(QList<PrintRecord> records, const QByteArray &keptTicket = {})
    {
        QList<qint64> ids;
        auto opened = PrintJournal::open(journalPath());
        [&] { QVERIFY2(!opened.problem, qPrintable(problemText(opened.problem))); }();
        for (PrintRecord &written : records) {
            [&] { QVERIFY(opened.journal->insert(written)); }();
            if (!keptTicket.isEmpty())
                [&] { QVERIFY(opened.journal->storeTicket(written.id, keptTicket)); }();
            ids.append(written.id);
        }
        return ids;
    }

    // The journal file as the history's list shows it.
    [[nodiscard]] QList<PrintRecord> readJournal() const
    {
        auto opened = PrintJournal::open(journalPath());
        return opened.journal->allRecords();
    }

    [[nodiscard]] bool setStateInFile(qint64 id, const QString &state) const
    {
        bool written = false;
        {
            QSqlDatabase file = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"by_hand"_s);
            file.setDatabaseName(journalPath());
            QSqlQuery update(file);
            written = file.open() && update.prepare(u"UPDATE prints SET state = ? WHERE id = ?"_s);
            update.addBindValue(state);
            update.addBindValue(id);
            written = written && update.exec() && update.numRowsAffected() == 1;
        }
        QSqlDatabase::removeDatabase(u"by_hand"_s);
        return written;
    }

    void startProgram() { m_pipeline = fixture().openPipeline(journalPath()); }

    // The page over the test's pipeline, once it has read the journal; its list is checked
    // by the model tester for as long as it lives, from before the journal is read.
    HistoryPageState &openPage()
    {
        m_page = std::make_unique<HistoryPageState>(
            fixture().context(fixture().printing, *m_pipeline));
        watch(*m_page->records());
        [&] { QTRY_VERIFY(m_page->loaded()); }();
        return *m_page;
    }

    static void watch(HistoryListModel &model)
    {
        new QAbstractItemModelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     &model);
    }

    // Where a view holds the row of each record id shown now.
    [[nodiscard]] static QHash<qint64, QPersistentModelIndex>
    heldRows(const HistoryListModel &model)
    {
        QHash<qint64, QPersistentModelIndex> held;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex at = model.index(row);
            held.insert(at.data(HistoryListModel::RecordIdRole).toLongLong(), at);
        }
        return held;
    }

    // The ids whose held row still shows their record; every other held row must be gone.
    static void verifyHeld(const QHash<qint64, QPersistentModelIndex> &held,
                           const QList<qint64> &staying)
    {
        for (auto it = held.cbegin(); it != held.cend(); ++it) {
            QCOMPARE(it.value().isValid(), staying.contains(it.key()));
            if (it.value().isValid())
                QCOMPARE(it.value().data(HistoryListModel::RecordIdRole).toLongLong(), it.key());
        }
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        fixture().pipelineTimings.retryDelays = {30ms};
        fixture().pipelineTimings.watch.fastInterval = 20ms;
        m_folder = std::make_unique<QTemporaryDir>();
        fixture().printing.setPrinters(
            {{u"caja"_s, u"Caja principal"_s}, {u"cocina"_s, u"Cocina"_s}});
    }

    void cleanup()
    {
        m_page.reset();
        m_pipeline.reset();
        m_fixture.reset();
        m_folder.reset();
    }

    void eachStateReadsAsTheOperatorsWord_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("shown");
        const auto row = [](const char *state, bool manual, const QString &shown) {
            QTest::addRow("%s%s", state, manual ? " manual" : "")
                << QString::fromLatin1(state) << manual << shown;
        };
        row("printed", false, u"Impreso"_s);
        row("printed", true, u"Manual"_s);
        row("queued", false, u"En cola"_s);
        row("sending", false, u"En cola"_s);
        row("submitting", true, u"En cola"_s);
        row("downloading", false, u"Pendiente"_s);
        row("pending", false, u"Pendiente"_s);
        row("download_failed", false, u"Pendiente"_s);
        row("retrying", false, u"Reintentando"_s);
        row("retrying", true, u"Reintentando"_s);
        row("failed", false, u"Fallido"_s);
        row("failed", true, u"Fallido"_s);
        row("cancelled", false, u"Cancelado"_s);
        // A state written by a newer program: neither printed nor sent again.
        row("archived", false, u"Fallido"_s);
    }

    void eachStateReadsAsTheOperatorsWord()
    {
        QFETCH(QString, state);
        QFETCH(bool, manual);
        QFETCH(QString, shown);
        const auto kind = manual ? PrintRecord::Kind::Manual : PrintRecord::Kind::Automatic;
        const qint64 id = journal({record(u"#5"_s, PrintRecord::State::Printed, kind)}).value(0);
        // The state as the file holds it, also one this program does not know.
        QVERIFY(setStateInFile(id, state));

        HistoryListModel model;
        model.addRecords(readJournal());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0).data(HistoryListModel::StatusRole).toString(), shown);
    }

    // Newest on top; "Solo problemas" keeps what failed, was cancelled, is retried or waits for
    // a download again, and what has waited too long for its download or its first hand-over.
    void newestFirstAndOnlyProblems()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime longAgo = now.addSecs(-600);
        using State = PrintRecord::State;
        journal({record(u"#1"_s, State::Printed, PrintRecord::Kind::Automatic, longAgo),
                 record(u"#2"_s, State::Failed, PrintRecord::Kind::Automatic, longAgo),
                 record(u"#3"_s, State::Pending, PrintRecord::Kind::Automatic, longAgo),
                 record(u"#4"_s, State::Queued, PrintRecord::Kind::Automatic, longAgo),
                 record(u"#5"_s, State::Cancelled),
                 record(u"#6"_s, State::Printed, PrintRecord::Kind::Manual),
                 record(u"#7"_s, State::Retrying), record(u"#8"_s, State::DownloadFailed),
                 record(u"#9"_s, State::Pending), record(u"#10"_s, State::Downloading)});
        HistoryListModel model;
        watch(model);
        // Long enough for the fresh ones to be fresh when filtered, even on a busy machine.
        model.setStaleAfter(3s);
        model.addRecords(readJournal());
        QCOMPARE(shownOrders(model), QStringList({u"#10"_s, u"#9"_s, u"#8"_s, u"#7"_s, u"#6"_s,
                                                  u"#5"_s, u"#4"_s, u"#3"_s, u"#2"_s, u"#1"_s}));

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setOnlyProblems(true);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(shownOrders(model), QStringList({u"#8"_s, u"#7"_s, u"#5"_s, u"#3"_s, u"#2"_s}));
        // The fresh waiting ones join once they have waited too long, each in its place.
        QTRY_COMPARE_WITH_TIMEOUT(
            shownOrders(model),
            QStringList({u"#10"_s, u"#9"_s, u"#8"_s, u"#7"_s, u"#5"_s, u"#3"_s, u"#2"_s}), 20000);

        model.setOnlyProblems(false);
        QCOMPARE(model.rowCount(), 10);
    }

    // Each write moves, enters or leaves its own row: the rows a view holds for the other
    // records stay with them (the model tester checks each step as well). Only a record older
    // than the newest, which comes only while the journal is read, makes the list anew.
    void rowsStayWithTheirRecordsThroughEveryWrite()
    {
        using State = PrintRecord::State;
        const auto written = [](qint64 id, State state) {
            PrintRecord made = record(u"#"_s + QString::number(id), state);
            made.id = id;
            return made;
        };
        HistoryListModel model;
        watch(model);
        model.addRecords({written(10, State::Printed), written(20, State::Failed),
                          written(30, State::Retrying)});
        QCOMPARE(shownOrders(model), QStringList({u"#30"_s, u"#20"_s, u"#10"_s}));

        auto held = heldRows(model);
        model.updateRecord(written(40, State::Queued));
        QCOMPARE(shownOrders(model), QStringList({u"#40"_s, u"#30"_s, u"#20"_s, u"#10"_s}));
        verifyHeld(held, {10, 20, 30});
        model.updateRecord(written(30, State::Printed));
        QCOMPARE(shownStatusOf(model, u"#30"_s), u"Impreso"_s);
        verifyHeld(held, {10, 20, 30});

        model.setOnlyProblems(true);
        QCOMPARE(shownOrders(model), QStringList({u"#20"_s}));
        held = heldRows(model);
        model.updateRecord(written(40, State::Failed));
        QCOMPARE(shownOrders(model), QStringList({u"#40"_s, u"#20"_s}));
        verifyHeld(held, {20});
        model.updateRecord(written(10, State::Cancelled));
        QCOMPARE(shownOrders(model), QStringList({u"#40"_s, u"#20"_s, u"#10"_s}));
        verifyHeld(held, {20});
        held = heldRows(model);
        model.updateRecord(written(20, State::Printed));
        QCOMPARE(shownOrders(model), QStringList({u"#40"_s, u"#10"_s}));
        verifyHeld(held, {40, 10});
        model.updateRecord(written(50, State::Retrying));
        QCOMPARE(shownOrders(model), QStringList({u"#50"_s, u"#40"_s, u"#10"_s}));
        verifyHeld(held, {40, 10});

        model.setDisplayNames({{1, u"Mostrador"_s}});
        model.setPrinterNames({{u"caja"_s, u"Caja principal"_s}});
        QCOMPARE(model.index(1).data(HistoryListModel::DisplayNameRole).toString(), u"Mostrador"_s);
        QCOMPARE(model.index(1).data(HistoryListModel::PrinterRole).toString(),
                 u"Caja principal"_s);
        verifyHeld(held, {40, 10});

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.updateRecord(written(15, State::Failed));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(shownOrders(model), QStringList({u"#50"_s, u"#40"_s, u"#15"_s, u"#10"_s}));
        model.setOnlyProblems(false);
        QCOMPARE(shownOrders(model),
                 QStringList({u"#50"_s, u"#40"_s, u"#30"_s, u"#20"_s, u"#15"_s, u"#10"_s}));
    }

    // The list follows every record the pipeline writes: a new one on top, a changed one in
    // its place, and in or out of the problems as its state goes.
    void followsTheDispatchersWrites()
    {
        fixture().server->setRoute(BackendPaths::ticket(20),
                                   ScriptedResponse::withBody(ticketPdf, "application/pdf"));
        fixture().server->setRoute(BackendPaths::ticket(21), ScriptedResponse::json("{}", 404));
        journal({record(u"#1"_s, PrintRecord::State::Printed)});
        startProgram();
        HistoryPageState &page = openPage();
        HistoryListModel &model = *page.records();
        QCOMPARE(shownOrders(model), QStringList({u"#1"_s}));

        PrintingRow printed;
        printed.id = 20;
        printed.order = u"#20"_s;
        m_pipeline->setDisplayPrinter(1, u"caja"_s);
        m_pipeline->requestManual(1, printed);
        QTRY_COMPARE(shownOrders(model), QStringList({u"#20"_s, u"#1"_s}));
        QTRY_COMPARE(shownStatusOf(model, u"#20"_s), u"Manual"_s);

        page.setOnlyProblems(true);
        QCOMPARE(model.rowCount(), 0);
        PrintingRow failing;
        failing.id = 21;
        failing.order = u"#21"_s;
        m_pipeline->requestManual(1, failing);
        QTRY_COMPARE(shownOrders(model), QStringList({u"#21"_s}));
        QCOMPARE(shownStatusOf(model, u"#21"_s), u"Fallido"_s);

        page.setOnlyProblems(false);
        QCOMPARE(shownOrders(model), QStringList({u"#21"_s, u"#20"_s, u"#1"_s}));
        // Written while the page was away: a new page reads it from the journal.
        m_page.reset();
        HistoryPageState &again = openPage();
        QCOMPARE(shownOrders(*again.records()), QStringList({u"#21"_s, u"#20"_s, u"#1"_s}));
    }

    // A display shows its name from the shops of the signed-in user, a printer its name as the
    // printer selector lists it; what neither knows shows as the journal has it.
    void namesOfDisplaysAndPrinters()
    {
        fixture().appState.setUser(User{u"ana@ejemplo.com"_s, {{10, u"Centro"_s}}});
        fixture().server->setRoute(
            displaysPath, ScriptedResponse::json("[{\"id\":1,\"name\":\"Mostrador <b>1</b>\"}]"));
        PrintRecord elsewhere = record(u"#2"_s, PrintRecord::State::Printed);
        elsewhere.displayId = 99;
        elsewhere.printerUrl = u"QuelmoraGone"_s;
        PrintRecord noPrinter = record(u"#3"_s, PrintRecord::State::DownloadFailed);
        noPrinter.printerUrl.clear();
        journal({record(u"#1"_s, PrintRecord::State::Printed), elsewhere, noPrinter});
        startProgram();
        HistoryListModel &model = *openPage().records();

        QTRY_COMPARE(model.index(2).data(HistoryListModel::DisplayNameRole).toString(),
                     u"Mostrador <b>1</b>"_s);
        QCOMPARE(model.index(1).data(HistoryListModel::DisplayNameRole).toString(), u"99"_s);
        QTRY_COMPARE(model.index(2).data(HistoryListModel::PrinterRole).toString(),
                     u"Caja principal"_s);
        QCOMPARE(model.index(1).data(HistoryListModel::PrinterRole).toString(), u"QuelmoraGone"_s);
        QCOMPARE(model.index(0).data(HistoryListModel::PrinterRole).toString(), u"Ninguna"_s);
    }

    // "Imprimir de nuevo" prints one copy on the row's printer, not on the one its display has
    // now nor with the copies its display asks for: the ticket the journal still keeps when
    // there is one, else a new download.
    void reprintGoesToTheRowsPrinter_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("printed: downloaded again") << false;
        QTest::newRow("given up: from the kept ticket") << true;
    }

    void reprintGoesToTheRowsPrinter()
    {
        QFETCH(bool, kept);
        const QByteArray downloaded = SizedPdf::ticket(u"downloaded"_s);
        fixture().server->setRoute(BackendPaths::ticket(30),
                                   ScriptedResponse::withBody(downloaded, "application/pdf"));
        PrintRecord row =
            record(u"#30"_s, kept ? PrintRecord::State::Failed : PrintRecord::State::Printed);
        const qint64 id = journal({row}, kept ? ticketPdf : QByteArray()).value(0);
        startProgram();
        m_pipeline->setDisplayPrinter(1, u"cocina"_s);
        m_pipeline->setDisplayCopies(1, 3);
        HistoryPageState &page = openPage();

        page.reprint(id);
        QTRY_COMPARE(fixture().printing.receivedJobs().size(), 1);
        const auto &job = fixture().printing.receivedJobs().constFirst();
        QCOMPARE(job.job.printerUrl, u"caja"_s);
        QCOMPARE(job.job.copies, 1);
        QCOMPARE(job.documents.value(0), kept ? ticketPdf : downloaded);
        QCOMPARE(fixture().requestCount(BackendPaths::ticket(30)), kept ? 0 : 1);
        QTRY_COMPARE(shownStatusOf(*page.records(), u"#30"_s), u"Manual"_s);
        QCOMPARE(page.records()->rowCount(), 2);
    }
};

QTEST_MAIN(TestHistoryPageState)
#include "tst_history_page_state.moc"
