/*
 * Writes a made-up morning into a journal file, opens the ticket pipeline on it and reads the
 * history page through the home screen. init() prepares the server's routes and the printers, then
 * the journal, the pipeline, the home state and the window, each needing what came before. The
 * tests enter through openHistory() and compare the drawn cells, which join journal records with
 * display names from the server and printer names from the printing service. New tickets and
 * reprints go through the same pipeline and must appear in the page that is already open.
 */
#include "backend_endpoints.h"
#include "sized_pdf.h"
#include "drawn_texts.h"
#include "tickets/ticket_pipeline.h"
#include "journal/print_journal.h"
#include "problem_text.h"
#include "program_fixture.h"
#include "state/history_page_state.h"
#include "state/home_page_state.h"
#include "view_harness.h"

#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

using TestSupport::drawnTexts;
using namespace quelmora;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// References the plugin classes so that the linker keeps the static QML modules the page imports.
Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

namespace {

// The same bytes serve as the server's ticket and as the ticket kept in the journal for the record
// that is waiting to be retried.
const QByteArray ticketPdf = SizedPdf::ticket(QStringLiteral("history view"));

// Gives the home state a constant version; co_return makes this a coroutine, the form in which the
// state is handed its version source.
QCoro::Task<QString> fixedVersion()
{
    co_return u"2.3.0"_s;
}

// A morning at a bakery's counter, as its journal has it.
QList<PrintRecord> aMorning()
{
    using State = PrintRecord::State;
    // One journal entry in short form. An empty printer means that none was set for the ticket.
    struct Line
    {
        int minutesAgo;
        qint64 display;
        const char *order;
        const char *printer;
        State state;
        bool manual;
    };
    // Oldest first, the reverse of what the page shows. Some lines are there for their edge cases:
    // display 3 and the printer QuelmoraTerraza are in neither the server's list nor the printers'
    // list, so they have no friendly name, #1040 has no printer, and #1034 occurs twice, first
    // cancelled and then printed by hand.
    const QList<Line> lines{
        {95, 1, "#1031 Mesa 2", "caja", State::Printed, false},
        {88, 2, "#1032 Para llevar", "cocina", State::Printed, false},
        {80, 1, "#1033 Mesa 5", "caja", State::Printed, false},
        {74, 2, "#1034 Mesa 5", "cocina", State::Cancelled, false},
        {71, 2, "#1034 Mesa 5", "cocina", State::Printed, true},
        {60, 1, "#1035 Barra", "caja", State::Printed, false},
        {52, 3, "#1036 Terraza 1", "QuelmoraTerraza", State::Failed, false},
        {45, 1, "#1037 Mesa 1", "caja", State::Printed, false},
        {33, 2, "#1038 Para llevar", "cocina", State::Printed, false},
        {21, 1, "#1039 Mesa 7", "caja", State::Printed, false},
        {12, 2, "#1040 Mesa 7", "", State::DownloadFailed, false},
        {6, 3, "#1041 Terraza 2", "QuelmoraTerraza", State::Retrying, false},
        {3, 1, "#1042 Mesa 3", "caja", State::Printed, false},
    };
    QList<PrintRecord> records;
    // Taken once, so that the ages of all records count from the same instant and their order is
    // exactly that of minutesAgo.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Line &line : lines) {
        PrintRecord record;
        record.kind = line.manual ? PrintRecord::Kind::Manual : PrintRecord::Kind::Automatic;
        record.displayId = line.display;
        record.order = QString::fromUtf8(line.order);
        // Takes the four digits after the number sign: "#1031 Mesa 2" gives 1031. An order here
        // needs exactly that form, or the id would come out as 0 or cut short.
        record.printingId = record.order.mid(1, 4).toLongLong();
        record.printerUrl = QString::fromLatin1(line.printer);
        record.state = line.state;
        // 95 minutes ago becomes 5700 seconds before now; the update follows five seconds after
        // the creation.
        record.createdAt = now.addSecs(-60 * line.minutesAgo);
        record.updatedAt = record.createdAt.addSecs(5);
        // A retried ticket waits for its next try, an hour away, with its bytes kept.
        if (line.state == State::Retrying)
            record.nextAttemptAt = now.addSecs(3600);
        records.append(record);
    }
    return records;
}

} // namespace

// The history as the operator meets it from the home screen's rail: the rows of a real journal
// file with the names of their displays and printers, the switch, the rows' reprint buttons, and
// a new page each time the destination is chosen again. tools/screenshot --history keeps its
// picture.
class TestHistoryPageView : public QObject
{
    Q_OBJECT

private:
    // In this order, destruction closes the view, the home state and the pipeline before the
    // folder with the journal file is removed.
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TicketPipeline> m_pipeline;
    std::unique_ptr<HomePageState> m_home;
    ViewHarness m_harness;

    // Valid only between init() and cleanup(), as it dereferences the pointer unchecked.
    ProgramFixture &fixture() { return *m_fixture; }
    [[nodiscard]] QQuickItem *named(const QString &name) const { return m_harness.named(name); }

    // The drawn cells of each row in view, top to bottom.
    [[nodiscard]] QList<QStringList> shownRows() const
    {
        // Delegates come in no promised order, so they are sorted by y, which is comparable as
        // long as the rows share one parent. Cells are time, display, order, printer, state and
        // button text, at indexes 0 to 5.
        QList<QQuickItem *> rows = m_harness.allNamed(u"historyRow"_s);
        std::sort(rows.begin(), rows.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        QList<QStringList> cells;
        for (QQuickItem *row : rows) {
            if (row->isVisible())
                cells.append(drawnTexts(row));
        }
        return cells;
    }

    void openHistory()
    {
        // Waits in two steps: first for the view to exist, then for the page state to have read
        // the journal, so that callers do not meet a half-loaded table.
        QQuickItem *rail = named(u"railDestination2"_s);
        QVERIFY(rail);
        QVERIFY(drawnTexts(rail).contains(u"Historial"_s));
        m_harness.click(rail);
        QTRY_VERIFY(named(u"historyPage"_s));
        QVERIFY(m_home->historyPage());
        QTRY_VERIFY(m_home->historyPage()->loaded());
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        fixture().appState.setUser(User{u"ana@panaderia.es"_s, {{10, u"Panadería Centro"_s}}});
        // Display 3 is left out on purpose of the names, so its row has to fall back to the bare
        // id.
        fixture().server->setRoute(
            BackendPaths::displays(10),
            ScriptedResponse::json("[{\"id\":1,\"name\":\"Mostrador\"},{\"id\":2,\"name\":"
                                   "\"Cocina\"}]"));
        fixture().server->setRoute(BackendPaths::ticket(1039),
                                   ScriptedResponse::withBody(ticketPdf, "application/pdf"));
        fixture().printing.setPrinters(
            {{u"caja"_s, u"Impresora de caja"_s}, {u"cocina"_s, u"Impresora de cocina"_s}});

        m_folder = std::make_unique<QTemporaryDir>();
        const QString path = m_folder->filePath(u"print_journal.sqlite"_s);
        {
            // This scope ends before the pipeline opens the same path, so the journal used for
            // filling is destroyed first.
            auto opened = PrintJournal::open(path);
            QVERIFY2(!opened.problem, qPrintable(problemText(opened.problem)));
            // A copy that can be changed: aMorning() sets no id, and storeTicket() needs the one
            // the record has after insert().
            for (PrintRecord record : aMorning()) {
                QVERIFY(opened.journal->insert(record));
                if (record.state == PrintRecord::State::Retrying)
                    QVERIFY(opened.journal->storeTicket(record.id, ticketPdf));
            }
        }
        m_pipeline = fixture().openPipeline(path);
        m_home = std::make_unique<HomePageState>(
            fixture().context(fixture().printing, *m_pipeline), fixedVersion);
        // Tall enough for all 13 rows to be in view at once, which the row counts in the tests
        // depend on.
        QVERIFY2(m_harness.show(u"pages/HomePage.qml"_s,
                                {{u"pageState"_s, QVariant::fromValue(m_home.get())}},
                                QSize(1280, 960)),
                 qPrintable(m_harness.error()));
    }

    void cleanup()
    {
        // From the view back to the fixture. The folder stays until the next init() replaces it or
        // the object is destroyed; by then the pipeline using its file is gone.
        m_harness.reset();
        m_home.reset();
        m_pipeline.reset();
        m_fixture.reset();
    }

    // Newest first, each cell as the operator reads it; the switch keeps the problems.
    void rowsAsTheOperatorReadsThem()
    {
        openHistory();
        QQuickItem *page = named(u"historyPage"_s);
        const QStringList titles = drawnTexts(named(u"historyTableHeader"_s));
        // The last column, which holds the reprint buttons, has an empty title.
        QCOMPARE(titles, QStringList({u"Fecha y hora"_s, u"Display"_s, u"Orden"_s, u"Impresora"_s,
                                      u"Estado"_s, QString()}));
        QVERIFY(drawnTexts(named(u"onlyProblemsSwitch"_s)).contains(u"Solo problemas"_s));

        // The names of displays and printers can arrive after the rows, so both are awaited before
        // the snapshot on which the checks below work.
        QTRY_COMPARE(shownRows().value(0).value(1), u"Mostrador"_s);
        QTRY_COMPARE(shownRows().value(0).value(3), u"Impresora de caja"_s);
        const QList<QStringList> rows = shownRows();
        QCOMPARE(rows.size(), 13);
        // Finds a row by its order and drops the time cell, which changes with each run. Indexes
        // therefore shift by one: the state is value(3) here but value(4) in rows. An unknown
        // order gives an empty list, and a repeated one the newest row.
        const auto row = [&rows](const QString &order) {
            for (const QStringList &cells : rows) {
                if (cells.value(2) == order)
                    return cells.mid(1);
            }
            return QStringList();
        };
        const QString reprint = u"Imprimir de nuevo"_s;
        QCOMPARE(rows.constFirst().mid(1),
                 QStringList({u"Mostrador"_s, u"#1042 Mesa 3"_s, u"Impresora de caja"_s,
                              u"Impreso"_s, reprint}));
        QCOMPARE(row(u"#1041 Terraza 2"_s).value(3), u"Reintentando"_s);
        // A failed download reads as pending, and a missing printer as "Ninguna".
        QCOMPARE(row(u"#1040 Mesa 7"_s), QStringList({u"Cocina"_s, u"#1040 Mesa 7"_s, u"Ninguna"_s,
                                                      u"Pendiente"_s, reprint}));
        // With no names to be found, the display shows as its id and the printer as its raw name.
        QCOMPARE(row(u"#1036 Terraza 1"_s),
                 QStringList(
                     {u"3"_s, u"#1036 Terraza 1"_s, u"QuelmoraTerraza"_s, u"Fallido"_s, reprint}));
        // The two rows of #1034 are told apart by position: eight newer records precede the manual
        // print, and the cancelled one comes right after it.
        QCOMPARE(rows.at(8).value(4), u"Manual"_s);
        QCOMPARE(rows.at(9).value(4), u"Cancelado"_s);
        QCOMPARE(rows.constLast().value(2), u"#1031 Mesa 2"_s);
        QVERIFY(rows.constFirst().value(0).contains(
            QDateTime::currentDateTime().toString(u"dd/MM/yyyy"_s)));

        // A ticket that is being handed over is on its way.
        fixture().printing.setPrintsHeld(true);
        fixture().server->setRoute(BackendPaths::ticket(1043),
                                   ScriptedResponse::withBody(ticketPdf, "application/pdf"));
        PrintingRow arriving;
        arriving.id = 1043;
        arriving.order = u"#1043 Para llevar"_s;
        m_pipeline->setDisplayPrinter(2, u"cocina"_s);
        m_pipeline->requestAutomatic(2, arriving);
        // The new record must come up on top of the open page without reopening it. As prints are
        // held, its state stays "En cola" and cannot run on to printed.
        QTRY_COMPARE(shownRows().value(0).value(2), u"#1043 Para llevar"_s);
        QTRY_COMPARE(shownRows().value(0).value(4), u"En cola"_s);

        // A picture is saved only when the variable names a file; otherwise this step is skipped.
        const QString screenshot = qEnvironmentVariable("QUELMORA_HISTORY_SCREENSHOT");
        if (!screenshot.isEmpty())
            QVERIFY2(m_harness.window()->grabWindow().save(screenshot), qPrintable(screenshot));

        m_harness.click(named(u"onlyProblemsSwitch"_s));
        QTRY_VERIFY(m_home->historyPage()->onlyProblems());
        QStringList states;
        for (const QStringList &cells : shownRows())
            states.append(cells.value(4));
        // Of the 14 rows, four stay, newest first. The queued #1043 goes along with the printed
        // ones.
        QCOMPARE(states,
                 QStringList({u"Reintentando"_s, u"Pendiente"_s, u"Fallido"_s, u"Cancelado"_s}));
        QVERIFY(page->isVisible());
        fixture().printing.releasePrints();
    }

    // The row's button prints that row's ticket on that row's printer, whatever its display
    // has chosen since.
    void reprintButtonPrintsOnTheRowsPrinter()
    {
        openHistory();
        // Display 1 now prints on "cocina", while the row of #1039 was printed on "caja". The two
        // must differ, or the test could not tell which one the reprint used.
        m_pipeline->setDisplayPrinter(1, u"cocina"_s);
        QQuickItem *target = nullptr;
        // The lambda is called again on each try, so rows that appear late are still found.
        QTRY_VERIFY([&] {
            for (QQuickItem *row : m_harness.allNamed(u"historyRow"_s)) {
                if (drawnTexts(row).contains(u"#1039 Mesa 7"_s))
                    target = row;
            }
            return target != nullptr;
        }());
        QQuickItem *button = nullptr;
        // The buttons of all rows share one object name; the right one is the one inside the
        // target row.
        for (QQuickItem *candidate : m_harness.allNamed(u"reprintButton"_s)) {
            if (target->isAncestorOf(candidate))
                button = candidate;
        }
        QVERIFY(button);
        QCOMPARE(button->property("text").toString(), u"Imprimir de nuevo"_s);
        m_harness.click(button);
        QTRY_COMPARE(fixture().printing.receivedJobs().size(), 1);
        QCOMPARE(fixture().printing.receivedJobs().constFirst().job.printerUrl, u"caja"_s);
        // The reprint shows as the newest row, marked as manual, without the page being opened
        // again.
        QTRY_COMPARE(shownRows().value(0).value(2), u"#1039 Mesa 7"_s);
        QTRY_COMPARE(shownRows().value(0).value(4), u"Manual"_s);
    }

    // Each choice of the destination gives a new page state and a new view.
    void choosingTheDestinationAgainGivesANewPage()
    {
        openHistory();
        // Both pointers turn null once their objects are destroyed, which proves that leaving the
        // destination discards the page and not merely hides it.
        QPointer<HistoryPageState> firstState = m_home->historyPage();
        QPointer<QQuickItem> firstView = named(u"historyPage"_s);
        m_harness.click(named(u"railDestination0"_s));
        QTRY_VERIFY(named(u"printerPage"_s));
        QTRY_VERIFY(firstState.isNull());
        QTRY_VERIFY(firstView.isNull());
        // The old view is gone by now, so the page this finds can only be a new one, and its 13
        // rows must have been read from the journal again.
        openHistory();
        QVERIFY(m_home->historyPage());
        QTRY_COMPARE(shownRows().size(), 13);
    }
};

QTEST_MAIN(TestHistoryPageView)
#include "tst_history_page_view.moc"
