// Opening "Historial" on a print journal of 10 000 records (about a month of a busy shop), from
// the file on the disk to the first frame that shows its rows. The journal is a real SQLite
// file, read by the ticket pipeline on the journal's own thread, as in the program; the page
// and its view are made anew for every iteration, as when the operator picks the destination,
// in a window that exists already.
//
// One iteration is one opening. Reported:
//   Time              from making the page to the first frame drawn with its rows
//   load_ms           from making the page to the records being in the list
//   view_ms           from making the page to its view being made (the GUI thread's own work)
//   max_stall_ms      the longest the GUI event loop went without turning meanwhile, seen by a
//                     1 ms timer: the pause the operator could notice (openings after the first)
//   first_stall_ms    the same for the first opening in the process, which also loads the
//                     page's QML types and draws its glyphs for the first time
//   fill_ms           the GUI thread's time to take the records into the list (one reset)
//   rows              rows in the list
//   delegates         rows that have a delegate: only those in view
// Run it as
//   build/bench/bench_history --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "tickets/ticket_pipeline.h"
#include "journal/print_journal.h"
#include "logging/logger.h"
#include "logging/memory_log_output.h"
#include "net/backend_api.h"
#include "net/http_client.h"
#include "printing/memory_printing_service.h"
#include "state/history_page_state.h"
#include "state/loading_overlay_state.h"
#include "state/my_app_state.h"
#include "state/screen_navigator.h"
#include "stores/memory_credential_store.h"
#include "stores/memory_preferences_store.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

constexpr int recordCount = 10000;

class NoNavigation : public ScreenNavigator
{
public:
    void showLoginPage() override {}
    void showHomePage() override {}
};

// Writes recordCount settled records spread over the last 29 days into a new journal file, in
// one transaction (the program writes them one by one over a month).
QString makeJournal(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(u"print_journal.sqlite"_s);
    // The schema as the program makes it; the records go in through a connection of its own.
    if (const auto made = PrintJournal::open(path); made.problem)
        qFatal("%s", qPrintable(made.problem->message()));
    {
        QSqlDatabase file = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench_fill"_s);
        file.setDatabaseName(path);
        if (!file.open())
            qFatal("cannot open %s", qPrintable(path));
        file.transaction();
        QSqlQuery insert(file);
        insert.prepare(u"INSERT INTO prints (kind, display_id, printing_id, order_text, "
                       "printer_url, state, job_id, attempts, last_error, created_at, "
                       "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 1, '', ?, ?)"_s);
        const qint64 start = QDateTime::currentDateTimeUtc().addDays(-29).toMSecsSinceEpoch();
        const qint64 step = qint64(29) * 24 * 3600 * 1000 / recordCount;
        const QStringList states{u"printed"_s,   u"printed"_s,        u"printed"_s, u"printed"_s,
                                 u"printed"_s,   u"printed"_s,        u"printed"_s, u"failed"_s,
                                 u"cancelled"_s, u"download_failed"_s};
        for (int i = 0; i < recordCount; ++i) {
            const bool manual = i % 50 == 0;
            insert.addBindValue(manual ? u"manual"_s : u"automatic"_s);
            insert.addBindValue(101 + i % 6);
            insert.addBindValue(500000 + i);
            insert.addBindValue(u"#"_s + QString::number(20000 + i));
            insert.addBindValue(i % 6 < 3 ? u"caja"_s : u"cocina"_s);
            insert.addBindValue(states.at(i % states.size()));
            insert.addBindValue(i + 1);
            insert.addBindValue(start + i * step);
            insert.addBindValue(start + i * step + 4000);
            if (!insert.exec())
                qFatal("cannot fill the journal: %s", qPrintable(insert.lastError().text()));
        }
        file.commit();
    }
    QSqlDatabase::removeDatabase(u"bench_fill"_s);
    return path;
}

// What the program has when the operator opens the page: its pipeline on the journal file,
// the stores and the printing service, and its window.
struct Program
{
    std::shared_ptr<MemoryLogOutput> log = std::make_shared<MemoryLogOutput>();
    Logger programLogger{LogRecordFormatter(false), {log}};
    QTemporaryDir folder;
    MyAppState appState;
    LoadingOverlayState overlay;
    HttpClient http;
    BackendApi backend{http, EndpointSettings{}};
    MemoryPreferencesStore preferences;
    MemoryCredentialStore credentials;
    MemoryPrintingService printing;
    NoNavigation navigation;
    std::unique_ptr<TicketPipeline> pipeline;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    Program()
    {
        logger = &programLogger;
        printing.setPrinters({{u"caja"_s, u"Caja principal"_s}, {u"cocina"_s, u"Cocina"_s}});
        pipeline = std::make_unique<TicketPipeline>(backend, printing);
        pipeline->open(makeJournal(folder));
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent windowComponent(&engine, QUrl(u"qrc:/Quelmora/ui/AppWindow.qml"_s));
        window.reset(qobject_cast<QQuickWindow *>(windowComponent.create()));
        if (!window)
            qFatal("%s", qPrintable(windowComponent.errorString()));
        window->resize(1280, 800);
        window->show();
    }

    ~Program()
    {
        window.reset();
        pipeline.reset();
        logger = nullptr;
    }

    ScreenContext context()
    {
        return {appState,    overlay,  backend,    preferences,
                credentials, printing, navigation, *pipeline};
    }
};

// Turns the event loop until done() holds.
template<typename Done>
void runUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void openTheHistory(benchmark::State &state)
{
    Program program;
    QQmlComponent pageComponent(&program.engine, QUrl(u"qrc:/Quelmora/pages/HistoryPage.qml"_s));
    double maxStallMs = 0;
    double firstStallMs = -1;
    double fillMs = 0;
    int delegates = 0;
    int rows = 0;
    double loadMsTotal = 0;
    double viewMsTotal = 0;

    for (auto _ : state) {
        std::atomic<bool> loaded = false;
        std::atomic<bool> syncedLoaded = false;
        std::atomic<qint64> drawnAt = -1;
        qint64 loadedAt = -1;
        QElapsedTimer clock;

        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            maxStallMs = std::max(maxStallMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        QQuickWindow *window = program.window.get();
        const auto syncing = QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [&] { syncedLoaded = loaded.load(); }, Qt::DirectConnection);
        const auto swapping = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [&] {
                if (syncedLoaded && drawnAt < 0) {
                    drawnAt = clock.nsecsElapsed();
                    QMetaObject::invokeMethod(
                        qApp, [] {}, Qt::QueuedConnection);
                }
            },
            Qt::DirectConnection);

        ticker.start();
        sinceTick.start();
        clock.start();
        // What choosing the destination does: the page's state, then its view.
        auto *page = new HistoryPageState(program.context());
        QObject::connect(page, &HistoryPageState::loadedChanged, page, [&] {
            loadedAt = clock.nsecsElapsed();
            loaded = true;
            window->update();
        });
        auto *view = qobject_cast<QQuickItem *>(pageComponent.createWithInitialProperties(
            {{u"pageState"_s, QVariant::fromValue(page)}}));
        if (!view)
            qFatal("%s", qPrintable(pageComponent.errorString()));
        view->setParentItem(window->contentItem());
        view->setSize(window->size());
        viewMsTotal += double(clock.nsecsElapsed()) / 1e6;
        runUntil([&] { return drawnAt >= 0; });
        ticker.stop();
        // The first opening in the process also loads the page's QML types and draws its
        // glyphs for the first time; it is reported on its own.
        if (firstStallMs < 0) {
            firstStallMs = maxStallMs;
            maxStallMs = 0;
        }
        state.SetIterationTime(double(drawnAt) / 1e9);
        loadMsTotal += double(loadedAt) / 1e6;

        rows = page->records()->rowCount();
        delegates = 0;
        auto *list = view->findChild<QQuickItem *>(u"historyList"_s);
        for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems())
            delegates += child->objectName() == u"historyRow"_s ? 1 : 0;

        QObject::disconnect(syncing);
        QObject::disconnect(swapping);
        delete view;
        page->dispose();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The GUI thread's share on its own: taking the records into a new list.
    const QList<PrintRecord> records = QCoro::waitFor(program.pipeline->records());
    QElapsedTimer filling;
    filling.start();
    HistoryListModel model;
    model.addRecords(records);
    fillMs = double(filling.nsecsElapsed()) / 1e6;

    if (rows != recordCount)
        state.SkipWithError("not every record is in the list");
    state.counters["load_ms"] = loadMsTotal / double(state.iterations());
    state.counters["view_ms"] = viewMsTotal / double(state.iterations());
    state.counters["first_stall_ms"] = firstStallMs;
    state.counters["max_stall_ms"] = maxStallMs;
    state.counters["fill_ms"] = fillMs;
    state.counters["rows"] = rows;
    state.counters["delegates"] = delegates;
}

} // namespace

BENCHMARK(openTheHistory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickStyle::setStyle(u"Material"_s);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
