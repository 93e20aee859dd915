// Fifty display pages at once, each with its own poller over 200 printings, as on a shop with
// many order stations. The poll period is shortened from 10 s (to 200 ms or 1 s, the benchmark's
// argument) so that a run sees many cycles. All pages are made at once, so their polls come in
// bursts of fifty, as in the program. The backend is the test HTTPS server on 127.0.0.1, answering
// from a thread of its own so that its work does not count as the GUI thread's. Every display's
// answer alternates between two lists that differ in every row, as when a new order pushes the list
// down, so each poll updates every row of its table. Two rows per display are "to_print": they are
// printed once, on the in-memory printing service, during the warm-up.
//
// One iteration is one poll cycle: every page has received, decoded and shown one more list.
// Measured on the GUI thread:
//   Time              its busy time per cycle: the CPU time of every event it handled
//   CPU               its whole CPU time per cycle, the event loop's own work included
//   max_stall_ms      the longest the event loop went without turning, seen by a 1 ms timer
//   max_stall_cpu_ms  of that stall, the thread's CPU time (its work)
//   max_stall_wait_ms of that stall, the time the thread waited for a core (run queue)
//   max_work_ms       the most CPU time the thread spent between two ticks of that timer: the
//                     longest stall its own work causes, on a core of its own
//   stalls_16ms       how many turns took longer than a frame (16 ms) over the whole run
//   heaviest_event_ms the most CPU time spent on one event (which event goes to the standard
//                     error)
//   cycle_ms          the wall time per cycle (the poll period when the pages keep up)
// Run it as
//   build/bench/bench_display_scale --benchmark_repetitions=3
//   --benchmark_report_aggregates_only=true
#include "journal/print_dispatcher.h"
#include "logging/logger.h"
#include "logging/memory_log_output.h"
#include "net/backend_api.h"
#include "net/http_client.h"
#include "printing/memory_printing_service.h"
#include "services/poller_service.h"
#include "state/display_page_state.h"
#include "state/loading_overlay_state.h"
#include "state/my_app_state.h"
#include "state/screen_navigator.h"
#include "stores/memory_credential_store.h"
#include "stores/memory_preferences_store.h"

#include "test_certificates.h"
#include "threaded_https_server.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

constexpr int displayCount = 50;
constexpr int rowsPerDisplay = 200;
constexpr int toPrintPerDisplay = 2;
constexpr int minWarmUpCycles = 3;
constexpr int maxWarmUpCycles = 50;
constexpr int measuredCycles = 25;
constexpr qint64 firstDisplayId = 101;
constexpr double frameMs = 16;

const PrinterEntry printer{u"bench-printer"_s, u"Impresora de tickets"_s};

// CPU time of the calling thread.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

QByteArray printingsPath(qint64 displayId)
{
    return "/api/v1/displays/" + QByteArray::number(displayId) + "/manage_printing";
}

QByteArray ticketPath(qint64 printingId)
{
    return "/admin/printings/" + QByteArray::number(printingId) + "/print.pdf";
}

qint64 toPrintId(qint64 displayId, int index)
{
    return displayId * 1'000'000 + 900'000 + index;
}

// A display's printings: the newest orders first, shifted by generation, then the display's
// printings still waiting to be printed.
QByteArray printingsAnswer(qint64 displayId, int generation)
{
    QByteArray data;
    const auto append = [&data](qint64 id, int minute, QByteArrayView status) {
        if (!data.isEmpty())
            data += ',';
        data += "[\"16/12/2026 10:" + QByteArray::number(minute % 60).rightJustified(2, '0') +
                "\",\"Pedido #" + QByteArray::number(id % 1'000'000) +
                "\",\"S/ 12,50\",\"Se\xc3\xb1or P\xc3\xa9rez\",\"" + status.toByteArray() + "\"," +
                QByteArray::number(id) + "]";
    };
    const int printed = rowsPerDisplay - toPrintPerDisplay;
    for (int i = 0; i < printed; ++i)
        append(displayId * 1'000'000 + generation + printed - i, generation + printed - i,
               "printed");
    for (int i = 0; i < toPrintPerDisplay; ++i)
        append(toPrintId(displayId, i), i, "to_print");
    return "{\"total\":" + QByteArray::number(rowsPerDisplay) + ",\"data\":[" + data + "]}";
}

void routeDisplays(TestHttpsServer &server)
{
    for (int d = 0; d < displayCount; ++d) {
        const qint64 displayId = firstDisplayId + d;
        const ScriptedResponse answers[2] = {ScriptedResponse::json(printingsAnswer(displayId, 0)),
                                             ScriptedResponse::json(printingsAnswer(displayId, 1))};
        server.setRoute(
            printingsPath(displayId),
            [answers, turn = 0](const RecordedRequest &) mutable { return answers[turn++ % 2]; });
        for (int i = 0; i < toPrintPerDisplay; ++i) {
            server.setRoute(
                ticketPath(toPrintId(displayId, i)),
                ScriptedResponse::withBody("%PDF-1.4 ticket\n%%EOF\n", "application/pdf"));
        }
    }
}

// What the event loop of the GUI thread did, from events handed to it by the application.
struct EventLoopMeter
{
    qint64 busyCpuNs = 0;
    // The heaviest single event: the most CPU time the GUI thread spent on one.
    qint64 heaviestEventCpuNs = 0;
    QByteArray heaviestEventReceiver;
    QEvent::Type heaviestEventType = QEvent::None;

    // The receiver's parent, when it has one, tells whose timer or reply it was.
    void record(const char *receiverClass, const char *parentClass, QEvent::Type type, qint64 cpuNs)
    {
        busyCpuNs += cpuNs;
        if (cpuNs <= heaviestEventCpuNs)
            return;
        heaviestEventCpuNs = cpuNs;
        heaviestEventReceiver = receiverClass;
        if (parentClass)
            heaviestEventReceiver += QByteArray(" (child of ") + parentClass + ')';
        heaviestEventType = type;
    }
};

// Times every event the GUI thread handles, outermost only (an event sent from inside another
// is part of it). The heartbeat's own events are left out of the busy time.
class MeteredApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    void setMeter(EventLoopMeter *meter, const QObject *heartbeat)
    {
        m_meter = meter;
        m_heartbeat = heartbeat;
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_meter || m_depth > 0 || QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        // Read before the event is handled: a deferred delete takes the receiver with it.
        const bool isHeartbeat = receiver == m_heartbeat;
        const char *receiverClass = receiver->metaObject()->className();
        const char *parentClass =
            receiver->parent() ? receiver->parent()->metaObject()->className() : nullptr;
        const QEvent::Type type = event->type();
        ++m_depth;
        const qint64 cpuStart = threadCpuNs();
        const bool handled = QGuiApplication::notify(receiver, event);
        const qint64 cpu = threadCpuNs() - cpuStart;
        --m_depth;
        if (!isHeartbeat)
            m_meter->record(receiverClass, parentClass, type, cpu);
        return handled;
    }

private:
    EventLoopMeter *m_meter = nullptr;
    const QObject *m_heartbeat = nullptr;
    int m_depth = 0;
};

// How long the calling thread has waited for a core, from the scheduler's statistics (the second
// field of its schedstat); 0 where the kernel does not keep them.
class RunQueueWait
{
public:
    RunQueueWait()
        : m_file(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    {}
    ~RunQueueWait()
    {
        if (m_file >= 0)
            ::close(m_file);
    }
    RunQueueWait(const RunQueueWait &) = delete;
    RunQueueWait &operator=(const RunQueueWait &) = delete;

    [[nodiscard]] qint64 totalNs() const
    {
        char text[128] = {};
        if (m_file < 0 || ::pread(m_file, text, sizeof text - 1, 0) <= 0)
            return 0;
        char *end = nullptr;
        std::strtoll(text, &end, 10);
        return std::strtoll(end, nullptr, 10);
    }

private:
    int m_file;
};

// A 1 ms timer on the GUI thread: the gap between two of its ticks, less the millisecond, is
// how long the event loop was kept from turning. Over the same gap, the thread's CPU time is the
// work that kept it, and its time in the run queue is the wait for a core that other threads
// and programs caused.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1ms);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
    }

    [[nodiscard]] const QTimer *timer() const { return &m_timer; }

    void start()
    {
        m_lastCpuNs = threadCpuNs();
        m_lastWaitNs = m_runQueueWait.totalNs();
        m_sinceLastBeat.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    [[nodiscard]] double maxStallMs() const { return double(m_maxStallNs) / 1e6; }
    // Of the longest stall, the thread's CPU time and the time it spent waiting for a core.
    [[nodiscard]] double maxStallCpuMs() const { return double(m_maxStallCpuNs) / 1e6; }
    [[nodiscard]] double maxStallWaitMs() const { return double(m_maxStallWaitNs) / 1e6; }
    // The most CPU time spent between two ticks: the longest stall the thread's own work
    // causes, on a core of its own.
    [[nodiscard]] double maxWorkMs() const { return double(m_maxWorkNs) / 1e6; }
    [[nodiscard]] int stallsOver(double ms) const
    {
        return int(std::count_if(m_stallsNs.cbegin(), m_stallsNs.cend(),
                                 [ms](qint64 stall) { return double(stall) / 1e6 > ms; }));
    }

private:
    void beat()
    {
        const qint64 stall = m_sinceLastBeat.nsecsElapsed() - 1'000'000;
        m_sinceLastBeat.start();
        const qint64 cpu = threadCpuNs();
        const qint64 wait = m_runQueueWait.totalNs();
        if (stall > m_maxStallNs) {
            m_maxStallNs = stall;
            m_maxStallCpuNs = cpu - m_lastCpuNs;
            m_maxStallWaitNs = wait - m_lastWaitNs;
        }
        m_maxWorkNs = std::max(m_maxWorkNs, cpu - m_lastCpuNs);
        m_lastCpuNs = cpu;
        m_lastWaitNs = wait;
        if (double(stall) / 1e6 > frameMs / 2)
            m_stallsNs.push_back(stall);
    }

    QTimer m_timer;
    RunQueueWait m_runQueueWait;
    QElapsedTimer m_sinceLastBeat;
    qint64 m_lastCpuNs = 0;
    qint64 m_lastWaitNs = 0;
    qint64 m_maxStallNs = 0;
    qint64 m_maxStallCpuNs = 0;
    qint64 m_maxStallWaitNs = 0;
    qint64 m_maxWorkNs = 0;
    std::vector<qint64> m_stallsNs;
};

class NoNavigation final : public ScreenNavigator
{
public:
    void showLoginPage() override {}
    void showHomePage() override {}
};

// The program's side of a displays screen: the services every page shares, then one poller
// and one page per display.
class DisplaysScreen
{
public:
    explicit DisplaysScreen(const EndpointSettings &endpoints)
        : m_logger(LogRecordFormatter(false), std::vector<std::shared_ptr<LogOutput>>{m_logLines})
        , m_backend(std::make_unique<BackendApi>(*m_client, endpoints))
        , m_dispatcher(std::make_unique<PrintDispatcher>(*m_backend, m_printing))
    {
        logger = &m_logger;
        m_client->setExtraCaCertificates(endpoints.extraCaCertificates);
        m_printing.setPrinters({printer});
    }

    // Polls still in flight end here, while the log and the overlay they report to still exist.
    ~DisplaysScreen()
    {
        m_pages.clear();
        m_pollers.clear();
        m_dispatcher.reset();
        m_backend.reset();
        m_client.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (logger == &m_logger)
            logger = nullptr;
    }

    // Every display remembers the printer, so each page selects it as it starts.
    void open(std::chrono::milliseconds interval)
    {
        for (int d = 0; d < displayCount; ++d) {
            const qint64 displayId = firstDisplayId + d;
            QCoro::waitFor(
                m_preferences.writeString(DisplayPageState::printerKey(displayId), printer.url));
            auto poller = std::make_unique<PollerService>(displayId, *m_backend, m_overlay);
            poller->setPollInterval(interval);
            m_pages.push_back(std::make_unique<DisplayPageState>(
                displayId, *poller,
                ScreenContext{m_appState, m_overlay, *m_backend, m_preferences, m_credentials,
                              m_printing, m_navigation, *m_dispatcher}));
            // After the page's own connection: a list counts once its page has taken it in.
            QObject::connect(poller.get(), &PollerService::rowsChanged, [this] { onPublished(); });
            m_pollers.push_back(std::move(poller));
        }
    }

    // Runs the event loop until every page has shown count more lists; false on a time-out.
    bool waitForCycles(int count)
    {
        m_target = m_published + qint64(count) * displayCount;
        QEventLoop loop;
        m_waiting = &loop;
        QTimer::singleShot(10s * count, &loop, &QEventLoop::quit);
        loop.exec();
        m_waiting = nullptr;
        return m_published >= m_target;
    }

    // Why the screen is not as it should be after its first polls, or nothing.
    [[nodiscard]] std::optional<QString> fault() const
    {
        const QStringList lines = m_logLines->logLines();
        if (!lines.isEmpty())
            return u"logged: "_s + lines.join(u'\n');
        for (const auto &page : m_pages) {
            if (page->rows()->rowCount() != rowsPerDisplay)
                return u"display %1 shows %2 rows"_s.arg(page->displayId())
                    .arg(page->rows()->rowCount());
        }
        const qsizetype jobs = m_printing.receivedJobs().size();
        if (jobs != qsizetype(displayCount) * toPrintPerDisplay)
            return u"%1 tickets printed"_s.arg(jobs);
        return std::nullopt;
    }

private:
    void onPublished()
    {
        ++m_published;
        if (m_waiting && m_published >= m_target)
            m_waiting->quit();
    }

    std::shared_ptr<MemoryLogOutput> m_logLines = std::make_shared<MemoryLogOutput>();
    Logger m_logger;
    MyAppState m_appState;
    LoadingOverlayState m_overlay;
    MemoryPreferencesStore m_preferences;
    MemoryCredentialStore m_credentials;
    MemoryPrintingService m_printing;
    NoNavigation m_navigation;
    std::unique_ptr<HttpClient> m_client = std::make_unique<HttpClient>();
    std::unique_ptr<BackendApi> m_backend;
    std::unique_ptr<PrintDispatcher> m_dispatcher;
    std::vector<std::unique_ptr<PollerService>> m_pollers;
    std::vector<std::unique_ptr<DisplayPageState>> m_pages;
    qint64 m_published = 0;
    qint64 m_target = 0;
    QEventLoop *m_waiting = nullptr;
};

void pollFiftyDisplays(benchmark::State &state)
{
    if (!TestCertificates::instance().isValid()) {
        state.SkipWithError(qPrintable(TestCertificates::instance().error()));
        return;
    }
    ThreadedHttpsServer server(TestCertificates::instance().trustedServer(), &routeDisplays);
    if (!server.isListening()) {
        state.SkipWithError("the backend does not listen");
        return;
    }
    auto *app = static_cast<MeteredApplication *>(QCoreApplication::instance());
    DisplaysScreen screen(server.endpoints());
    screen.open(std::chrono::milliseconds(state.range(0)));
    // The warm-up ends once every ticket has been printed, so the cycles measured are polls
    // alone.
    for (int cycle = 0; cycle < maxWarmUpCycles && (cycle < minWarmUpCycles || screen.fault());
         ++cycle) {
        if (!screen.waitForCycles(1)) {
            state.SkipWithError("the pages did not keep polling");
            return;
        }
    }
    if (const auto fault = screen.fault()) {
        state.SkipWithError(qPrintable(*fault));
        return;
    }

    EventLoopMeter meter;
    Heartbeat heartbeat;
    app->setMeter(&meter, heartbeat.timer());
    heartbeat.start();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        const qint64 busyBefore = meter.busyCpuNs;
        if (!screen.waitForCycles(1)) {
            state.SkipWithError("the pages did not keep polling");
            break;
        }
        state.SetIterationTime(double(meter.busyCpuNs - busyBefore) / 1e9);
    }
    const double cycleMs = double(wall.nsecsElapsed()) / 1e6 / double(state.iterations());
    heartbeat.stop();
    app->setMeter(nullptr, nullptr);

    state.counters["max_stall_ms"] = heartbeat.maxStallMs();
    state.counters["max_stall_cpu_ms"] = heartbeat.maxStallCpuMs();
    state.counters["max_stall_wait_ms"] = heartbeat.maxStallWaitMs();
    state.counters["max_work_ms"] = heartbeat.maxWorkMs();
    state.counters["stalls_16ms"] = heartbeat.stallsOver(frameMs);
    state.counters["heaviest_event_ms"] = double(meter.heaviestEventCpuNs) / 1e6;
    state.counters["cycle_ms"] = cycleMs;
    // Which event it was, for the reader who wants to know what to make faster.
    qInfo("heaviest event: %s to a %s, %.2f ms of CPU",
          QMetaEnum::fromType<QEvent::Type>().valueToKey(meter.heaviestEventType),
          meter.heaviestEventReceiver.constData(), double(meter.heaviestEventCpuNs) / 1e6);
}

} // namespace

// The argument is the poll period in milliseconds: 200 for many cycles in a short run, 1000
// for bursts of polls that stand apart as they do at the program's 10 s.
BENCHMARK(pollFiftyDisplays)
    ->ArgName("period_ms")
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(measuredCycles);

int main(int argc, char **argv)
{
    // The program's GUI event loop, without a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    MeteredApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
