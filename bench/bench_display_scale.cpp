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
//   gui_cpu_per_poll_ms  the busy time per cycle divided by the displays: one poll's share
//
// guiCpuPerPoll runs the same fifty displays with answers that change at every poll or repeat
// byte for byte, read by the program (answers compared, changed ones decoded on a worker) or,
// as a reference in the same run, on the GUI thread as every answer was read before, or as bare
// requests of the network module with nothing read (the floor under any reading).
//
// pollTwoHundredDisplaysSlowBackend runs 200 displays for 300 periods against a backend that
// answers every poll after 1 s; it counts polls that timed out, the stalls, and for a ticket
// listed mid-run the polls the server received between the listing and the ticket's request
// (polls_before_ticket) against the polls waiting in the queue then (waiting_when_listed).
// Run it as
//   build/bench/bench_display_scale --benchmark_repetitions=3
//   --benchmark_report_aggregates_only=true
#include "sized_pdf.h"
#include "tickets/ticket_pipeline.h"
#include "net/backend_api.h"
#include "net/http_client.h"
#include "net/request_queue.h"
#include "services/loading_indicator.h"
#include "services/poller_service.h"
#include "state/loading_overlay_state.h"
#include "state/printing_row_list_model.h"

#include "event_loop_meter.h"
#include "program_displays.h"
#include "test_certificates.h"
#include "threaded_https_server.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

constexpr int fiftyDisplays = 50;
constexpr int twoHundredDisplays = 200;
constexpr int rowsPerDisplay = 200;
constexpr int toPrintPerDisplay = 2;
constexpr int minWarmUpCycles = 3;
constexpr int maxWarmUpCycles = 50;
constexpr int measuredCycles = 25;
constexpr qint64 firstDisplayId = 101;
// The slow backend: every poll is answered after this long, over a run of this many periods.
constexpr auto slowAnswer = 1000ms;
constexpr int slowRunPeriods = 300;
// In the slow run, the display whose list gains a ticket mid-burst, from its nth poll on.
constexpr qint64 burstDisplayId = firstDisplayId + twoHundredDisplays / 2;
constexpr int burstListedFromPoll = 2;
constexpr qint64 burstTicketId = 777'000'001;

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
// printings still waiting to be printed, and the extra one given, if any.
QByteArray printingsAnswer(qint64 displayId, int generation, qint64 extraToPrint = 0)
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
    if (extraToPrint != 0)
        append(extraToPrint, 0, "to_print");
    const int printed = rowsPerDisplay - toPrintPerDisplay - (extraToPrint != 0 ? 1 : 0);
    for (int i = 0; i < printed; ++i)
        append(displayId * 1'000'000 + generation + printed - i, generation + printed - i,
               "printed");
    for (int i = 0; i < toPrintPerDisplay; ++i)
        append(toPrintId(displayId, i), i, "to_print");
    return "{\"total\":" + QByteArray::number(rowsPerDisplay) + ",\"data\":[" + data + "]}";
}

// A real ticket: anything else is refused before it reaches the printer.
const QByteArray ticketBody = SizedPdf::ticket(QStringLiteral("ticket"));

// How the backend answers.
struct Backend
{
    int displays = fiftyDisplays;
    // Whether each answer differs from the one before in every row, or repeats it byte for byte.
    bool answersChange = true;
    std::chrono::milliseconds delay{0};
};

// What the server saw of the ticket listed mid-burst; touched on the server's thread only.
struct BurstRecord
{
    int pollsSeen = 0;
    int pollsSeenWhenListed = -1;
    int pollsSeenWhenTicketAsked = -1;
    QElapsedTimer sinceListed;
    qint64 ticketAskedAfterMs = -1;
};

void routeDisplays(TestHttpsServer &server, const Backend &backend, BurstRecord *burst)
{
    for (int d = 0; d < backend.displays; ++d) {
        const qint64 displayId = firstDisplayId + d;
        QList<ScriptedResponse> answers;
        for (int generation = 0; generation < (backend.answersChange ? 2 : 1); ++generation)
            answers.append(ScriptedResponse::json(printingsAnswer(displayId, generation)));
        for (ScriptedResponse &answer : answers)
            answer.delay = backend.delay;
        ScriptedResponse listed =
            ScriptedResponse::json(printingsAnswer(displayId, 0, burstTicketId));
        listed.delay = backend.delay;
        const bool burstDisplay = burst && displayId == burstDisplayId;
        server.setRoute(printingsPath(displayId),
                        [answers, listed, burst, burstDisplay,
                         turn = 0](const RecordedRequest &) mutable -> ScriptedResponse {
                            const int poll = turn++;
                            if (burst)
                                ++burst->pollsSeen;
                            if (!burstDisplay || poll + 1 < burstListedFromPoll)
                                return answers[poll % answers.size()];
                            if (burst->pollsSeenWhenListed < 0) {
                                burst->pollsSeenWhenListed = burst->pollsSeen;
                                burst->sinceListed.start();
                            }
                            return listed;
                        });
        for (int i = 0; i < toPrintPerDisplay; ++i)
            server.setRoute(ticketPath(toPrintId(displayId, i)),
                            ScriptedResponse::withBody(ticketBody, "application/pdf"));
    }
    if (!burst)
        return;
    server.setRoute(ticketPath(burstTicketId), [burst](const RecordedRequest &) {
        if (burst->pollsSeenWhenTicketAsked < 0) {
            burst->pollsSeenWhenTicketAsked = burst->pollsSeen;
            // Less the answer's delay: the list is sent that long after its request came.
            burst->ticketAskedAfterMs = burst->sinceListed.elapsed() - slowAnswer.count();
        }
        return ScriptedResponse::withBody(ticketBody, "application/pdf");
    });
}

// A display's polls as the program made them before answers were read on a worker: every
// answer decoded on the GUI thread and every list handed to the table, changed or not. Kept
// here as the reference the program's own path is measured against.
class ReadingOnGuiThread : public QObject
{
public:
    ReadingOnGuiThread(qint64 displayId, const BackendApi &backend, LoadingIndicator &overlay,
                       TicketPipeline &pipeline, std::function<void()> published)
        : m_displayId(displayId)
        , m_backend(backend)
        , m_overlay(overlay)
        , m_pipeline(pipeline)
        , m_published(std::move(published))
    {
        m_pipeline.setDisplayPrinter(displayId, ProgramDisplays::printer.url);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start(std::chrono::milliseconds interval) { m_timer.start(interval); }
    [[nodiscard]] const PrintingRowListModel &table() const { return m_table; }
    [[nodiscard]] qint64 displayId() const { return m_displayId; }

private:
    QCoro::Task<> tick()
    {
        QPointer<ReadingOnGuiThread> self(this);
        LoadingIndicator &overlay = m_overlay;
        overlay.showLoading();
        auto asking = m_backend.printingsOfDisplay(m_displayId);
        const Result<HttpAnswer> answer = co_await std::move(asking);
        QList<PrintingRow> rows;
        if (answer && answer->status == 200) {
            Result<QList<PrintingRow>> decoded = BackendApi::decodePrintings(*answer);
            if (decoded)
                rows = std::move(decoded).value();
        }
        overlay.dismiss();
        if (!self)
            co_return;
        m_table.setRows(rows);
        for (const PrintingRow &row : rows) {
            if (row.status == u"to_print"_s)
                m_pipeline.requestAutomatic(m_displayId, row);
        }
        m_published();
    }

    const qint64 m_displayId;
    const BackendApi &m_backend;
    LoadingIndicator &m_overlay;
    TicketPipeline &m_pipeline;
    std::function<void()> m_published;
    PrintingRowListModel m_table;
    QTimer m_timer;
};

// The floor under any reading: a display's polls as bare requests of the network module, one
// connection each as the program makes them, the answer read whole and dropped. No queue, no
// coroutine, no comparison, no table: what is left is the network module's own work on the GUI
// thread for one request.
class BareRequests : public QObject
{
public:
    BareRequests(QNetworkAccessManager &manager, QNetworkRequest request,
                 std::function<void()> published)
        : m_manager(manager)
        , m_request(std::move(request))
        , m_published(std::move(published))
    {
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start(std::chrono::milliseconds interval) { m_timer.start(interval); }

private:
    void tick()
    {
        QNetworkReply *reply = m_manager.get(m_request);
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
            const bool answered =
                reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
            reply->deleteLater();
            if (answered)
                m_published();
        });
    }

    QNetworkAccessManager &m_manager;
    const QNetworkRequest m_request;
    std::function<void()> m_published;
    QTimer m_timer;
};

// Where a display's answers are read.
enum class Reading { InTheProgram, OnGuiThread, BareRequests };

// The displays screen of a run: the program's pages, or the reference reading of each display.
class DisplaysScreen
{
public:
    DisplaysScreen(const EndpointSettings &endpoints, int displays)
        : m_displays(displays)
        , m_endpoints(endpoints)
        , m_program(endpoints)
    {}

    void open(std::chrono::milliseconds interval, Reading reading = Reading::InTheProgram)
    {
        if (reading == Reading::InTheProgram) {
            m_program.openPages(firstDisplayId, m_displays, interval);
            return;
        }
        for (int d = 0; d < m_displays; ++d) {
            const qint64 displayId = firstDisplayId + d;
            const auto published = [this] { m_program.countPublished(); };
            if (reading == Reading::BareRequests) {
                m_bare.push_back(std::make_unique<BareRequests>(m_bareManager,
                                                                bareRequest(displayId), published));
                m_bare.back()->start(interval);
            } else {
                m_references.push_back(std::make_unique<ReadingOnGuiThread>(
                    displayId, m_program.backend(), m_program.overlay(), m_program.pipeline(),
                    published));
                m_references.back()->start(interval);
            }
        }
    }

    // Runs the event loop until every page has shown count more lists; false on a time-out.
    bool waitForCycles(int count)
    {
        return m_program.waitForPublished(qint64(count) * m_displays, 10s * count);
    }

    // Why the screen is not as it should be after its first polls, or nothing.
    [[nodiscard]] std::optional<QString> fault() const
    {
        const QStringList lines = m_program.logLines();
        if (!lines.isEmpty())
            return u"logged: "_s + lines.join(u'\n');
        for (const auto &page : m_program.pages()) {
            if (page->rows()->rowCount() != rowsPerDisplay)
                return u"display %1 shows %2 rows"_s.arg(page->displayId())
                    .arg(page->rows()->rowCount());
        }
        for (const auto &reference : m_references) {
            if (reference->table().rowCount() != rowsPerDisplay)
                return u"display %1 shows %2 rows"_s.arg(reference->displayId())
                    .arg(reference->table().rowCount());
        }
        const qsizetype jobs = m_program.printing().receivedJobs().size();
        // Bare requests print nothing.
        if (m_bare.empty() && jobs != qsizetype(m_displays) * toPrintPerDisplay)
            return u"%1 tickets printed"_s.arg(jobs);
        return std::nullopt;
    }

    [[nodiscard]] QStringList logLines() const { return m_program.logLines(); }
    [[nodiscard]] qint64 answered() const { return m_program.answered(); }
    [[nodiscard]] qint64 failed() const { return m_program.failed(); }
    [[nodiscard]] const HttpClient &client() const { return m_program.client(); }
    [[nodiscard]] PollerService &poller(qint64 displayId) const
    {
        return m_program.poller(displayId);
    }

private:
    [[nodiscard]] QNetworkRequest bareRequest(qint64 displayId) const
    {
        QNetworkRequest request(QUrl(m_endpoints.apiBase + u"/displays/"_s +
                                     QString::number(displayId) + u"/manage_printing"_s));
        request.setRawHeader("Connection", "close");
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_endpoints.extraCaCertificates);
        request.setSslConfiguration(tls);
        return request;
    }

    const int m_displays;
    const EndpointSettings m_endpoints;
    // Destroyed last: the reference readings use its services.
    ProgramDisplays m_program;
    std::vector<std::unique_ptr<ReadingOnGuiThread>> m_references;
    QNetworkAccessManager m_bareManager;
    std::vector<std::unique_ptr<BareRequests>> m_bare;
};

void reportStalls(benchmark::State &state, const Heartbeat &heartbeat, const EventLoopMeter &meter)
{
    state.counters["max_stall_ms"] = heartbeat.maxStallMs();
    state.counters["max_stall_cpu_ms"] = heartbeat.maxStallCpuMs();
    state.counters["max_stall_wait_ms"] = heartbeat.maxStallWaitMs();
    state.counters["max_work_ms"] = heartbeat.maxWorkMs();
    state.counters["stalls_16ms"] = heartbeat.stallsOver(frameMs);
    state.counters["heaviest_event_ms"] = double(meter.heaviestEventCpuNs) / 1e6;
    // Which event it was, for the reader who wants to know what to make faster.
    qInfo("heaviest event: %s to a %s, %.2f ms of CPU",
          QMetaEnum::fromType<QEvent::Type>().valueToKey(meter.heaviestEventType),
          meter.heaviestEventReceiver.constData(), double(meter.heaviestEventCpuNs) / 1e6);
}

// Fifty displays polled at the period given, warmed up until every ticket has printed; each
// iteration is one cycle (every display has shown one more list).
void measureFiftyDisplays(benchmark::State &state, const Backend &backend, Reading reading,
                          std::chrono::milliseconds period)
{
    if (!TestCertificates::instance().isValid()) {
        state.SkipWithError(qPrintable(TestCertificates::instance().error()));
        return;
    }
    ThreadedHttpsServer server(
        TestCertificates::instance().trustedServer(),
        [&backend](TestHttpsServer &s) { routeDisplays(s, backend, nullptr); });
    if (!server.isListening()) {
        state.SkipWithError("the backend does not listen");
        return;
    }
    auto *app = static_cast<MeteredApplication *>(QCoreApplication::instance());
    DisplaysScreen screen(server.endpoints(), backend.displays);
    screen.open(period, reading);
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
    qint64 busyNs = 0;
    for (auto _ : state) {
        const qint64 busyBefore = meter.busyCpuNs;
        if (!screen.waitForCycles(1)) {
            state.SkipWithError("the pages did not keep polling");
            break;
        }
        busyNs += meter.busyCpuNs - busyBefore;
        state.SetIterationTime(double(meter.busyCpuNs - busyBefore) / 1e9);
    }
    const double cycleMs = double(wall.nsecsElapsed()) / 1e6 / double(state.iterations());
    heartbeat.stop();
    app->setMeter(nullptr, nullptr);

    reportStalls(state, heartbeat, meter);
    state.counters["cycle_ms"] = cycleMs;
    state.counters["gui_cpu_per_poll_ms"] =
        double(busyNs) / 1e6 / double(state.iterations()) / double(backend.displays);
}

void pollFiftyDisplays(benchmark::State &state)
{
    measureFiftyDisplays(state, Backend{}, Reading::InTheProgram,
                         std::chrono::milliseconds(state.range(0)));
}

// The GUI thread's CPU time per poll, whole (the request, the reply's delivery, the reading
// and the table): answers that change at every poll or never, read by the program or, for
// reference, on the GUI thread as before.
void guiCpuPerPoll(benchmark::State &state)
{
    Backend backend;
    backend.answersChange = state.range(0) != 0;
    const std::array readings{Reading::OnGuiThread, Reading::InTheProgram, Reading::BareRequests};
    measureFiftyDisplays(state, backend, readings.at(std::size_t(state.range(1))), 200ms);
}

// Two hundred displays against a backend that takes a second over every poll, for 300 periods
// of 200 ms standing in for 10 s. Six connections answer at most six polls a second, far fewer
// than are asked for: the queue holds the rest, a display's next poll replaces its waiting one,
// and nothing may time out. Mid-run one display's list gains a ticket, whose download must go
// before the polls waiting at that moment.
void pollTwoHundredDisplaysSlowBackend(benchmark::State &state)
{
    if (!TestCertificates::instance().isValid()) {
        state.SkipWithError(qPrintable(TestCertificates::instance().error()));
        return;
    }
    Backend backend;
    backend.displays = twoHundredDisplays;
    backend.answersChange = true;
    backend.delay = slowAnswer;
    BurstRecord burst;
    ThreadedHttpsServer server(TestCertificates::instance().trustedServer(),
                               [&](TestHttpsServer &s) { routeDisplays(s, backend, &burst); });
    if (!server.isListening()) {
        state.SkipWithError("the backend does not listen");
        return;
    }
    const auto period = std::chrono::milliseconds(state.range(0));
    auto *app = static_cast<MeteredApplication *>(QCoreApplication::instance());
    DisplaysScreen screen(server.endpoints(), backend.displays);
    int waitingWhenListed = -1;
    for (auto _ : state) {
        screen.open(period);
        QObject::connect(&screen.poller(burstDisplayId), &PollerService::rowsChanged, [&] {
            const auto rows = screen.poller(burstDisplayId).rows();
            const bool listed = std::any_of(rows.cbegin(), rows.cend(), [](const PrintingRow &r) {
                return r.id == burstTicketId;
            });
            if (listed && waitingWhenListed < 0)
                waitingWhenListed = screen.client().queue().waitingCount();
        });
        EventLoopMeter meter;
        Heartbeat heartbeat;
        app->setMeter(&meter, heartbeat.timer());
        heartbeat.start();
        QEventLoop loop;
        QTimer::singleShot(period * slowRunPeriods, &loop, &QEventLoop::quit);
        loop.exec();
        heartbeat.stop();
        app->setMeter(nullptr, nullptr);
        state.SetIterationTime(double(meter.busyCpuNs) / 1e9 / slowRunPeriods);
        reportStalls(state, heartbeat, meter);
    }
    const QStringList lines = screen.logLines();
    state.counters["timed_out"] =
        double(std::count_if(lines.cbegin(), lines.cend(),
                             [](const QString &line) { return line.contains(u"timed out"_s); }));
    state.counters["errors_logged"] = double(lines.size());
    state.counters["polls_answered"] = double(screen.answered());
    state.counters["polls_failed"] = double(screen.failed());
    BurstRecord seen;
    server.run([&](TestHttpsServer &s) {
        seen.pollsSeen = burst.pollsSeen;
        seen.pollsSeenWhenListed = burst.pollsSeenWhenListed;
        seen.pollsSeenWhenTicketAsked = burst.pollsSeenWhenTicketAsked;
        seen.ticketAskedAfterMs = burst.ticketAskedAfterMs;
        Q_UNUSED(s);
    });
    state.counters["polls_sent"] = double(seen.pollsSeen);
    state.counters["waiting_when_listed"] = double(waitingWhenListed);
    state.counters["polls_before_ticket"] =
        seen.pollsSeenWhenTicketAsked < 0
            ? -1.0
            : double(seen.pollsSeenWhenTicketAsked - seen.pollsSeenWhenListed);
    state.counters["ticket_wait_ms"] = double(seen.ticketAskedAfterMs);
    for (const QString &line : lines.mid(0, 5))
        qInfo("logged: %s", qPrintable(line));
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

// changed: 1 when every answer differs from the one before; program: 1 for the program's
// reading, 0 for the reference reading on the GUI thread, 2 for bare requests of the network
// module (the floor under both).
BENCHMARK(guiCpuPerPoll)
    ->ArgNames({"changed", "program"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(measuredCycles);

// One run of 300 periods; Time is the GUI thread's CPU time per period.
BENCHMARK(pollTwoHundredDisplaysSlowBackend)
    ->ArgName("period_ms")
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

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
