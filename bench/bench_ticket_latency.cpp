// One automatic print, from the moment a poll has listed a new "to_print" printing to the moment
// CUPS has accepted its job: the ticket download from the admin site and the direct print, as a
// display page does them, side by side with curl downloading the same ticket and lp submitting
// it. Run it beside a scheduler with test queues:
//   tools/with-cups build/bench/bench_ticket_latency
// The admin site is an HTTPS server on 127.0.0.1 that resumes the TLS sessions its clients offer,
// as a production server does, answering from a thread of its own (with resumed:0 it gives every
// connection a full handshake). Both sides print on a paused queue, so the jobs are accepted and
// kept without being filtered; the queue is emptied afterwards. The counters split each side's
// time into download and print; "resumed" is the share of the server's connections that resumed
// a session.
//
// The floors, against the same server and queue: bareGet is a bare libcurl GET of the same ticket
// (a connection of its own, its session resumed through a share handle of its own, the same CAs
// trusted as the program: the system's and the test CA, in one file), barePrint a
// bare libcups cupsCreateJob, cupsStartDocument, the write and cupsFinishDocument. At the end the
// program's path and each of its steps are printed as ratios to their floors, from this run.
//
// ticketThroughJournal is the whole automatic path as the program runs it: the ticket pipeline
// with its journal on a real file, from the hand-over of the row to the job journaled as queued.
// journalWritesOfATicket times the journal writes one ticket makes (each synced to the disk),
// and journalCrashWindow the one moment a crash cannot be told apart afterwards: CUPS creating
// the job (with the printer's settings already known, as the printing service keeps them), then
// the synced write of its id.
#include "tickets/ticket_pipeline.h"
#include "journal/print_journal.h"
#include "logging/logger.h"
#include "logging/memory_log_output.h"
#include "net/backend_api.h"
#include "net/curl_transfer.h"
#include "net/http_client.h"
#include "printing/cups_client.h"
#include "printing/cups_printing_service.h"

#include "test_certificates.h"

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>

#include "bare_floors.h"
#include "paused_queue.h"
#include "resuming_https_server.h"
#include "run_figures.h"

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

const QString &queue = PausedQueue::name;
constexpr qint64 printingId = 100234;
const QByteArray ticketPath = "/admin/printings/100234/print.pdf";

// The mean of each benchmark of this run, for the ratios printed at the end.
RunFigures figures;

ResumingHttpsServer::Sessions sessionsOf(const benchmark::State &state)
{
    return state.range(0) != 0 ? ResumingHttpsServer::Sessions::Resumable
                               : ResumingHttpsServer::Sessions::None;
}

// The name a figure of this benchmark is put down under: resumed or full handshakes.
std::string figureName(const benchmark::State &state, const std::string &name)
{
    return name + (state.range(0) != 0 ? "" : "/full");
}

void reportResumed(benchmark::State &state, const ResumingHttpsServer &server)
{
    state.counters["resumed"] =
        server.answered() > 0 ? double(server.resumed()) / server.answered() : 0.0;
}

// The admin site serving the ticket, and the program's connection to it. The site makes its TLS
// as a production server does (one context for all connections, so that it resumes the sessions
// its clients offer), or, with Sessions::None, gives every connection a full handshake.
struct AdminSite
{
    explicit AdminSite(
        ResumingHttpsServer::Sessions sessions = ResumingHttpsServer::Sessions::Resumable)
        : server(TestCertificates::instance().trustedServer(), ticketPath, PausedQueue::ticket(),
                 "application/pdf", sessions)
        , endpoints(endpointsAt(server))
    {
        client.setExtraCaCertificates(endpoints.extraCaCertificates);
    }

    // The program's endpoints aimed at the server, its CA trusted.
    static EndpointSettings endpointsAt(const ResumingHttpsServer &server)
    {
        EndpointSettings settings;
        settings.apiBase = server.origin() + u"/api/v1"_s;
        settings.adminBase = server.origin() + u"/admin"_s;
        settings.updateManifestUrl = server.origin() + u"/assets/apps/latest.json"_s;
        settings.extraCaCertificates = {TestCertificates::instance().ca()};
        return settings;
    }

    [[nodiscard]] QString ticketUrl() const
    {
        return endpoints.adminBase + u"/printings/%1/print.pdf"_s.arg(printingId);
    }

    ResumingHttpsServer server;
    EndpointSettings endpoints;
    HttpClient client;
    BackendApi backend{client, endpoints};
};

// Where one side spent its time, in milliseconds.
struct Split
{
    double downloadMs = 0;
    double printMs = 0;
};

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The two steps of the display page's ticket request, with the job it hands to the service.
QCoro::Task<std::optional<QString>> printThroughProduct(const BackendApi &backend,
                                                        CupsPrintingService &printing, Split &split)
{
    QElapsedTimer step;
    step.start();
    const auto answer = co_await backend.ticketPdf(printingId);
    split.downloadMs += elapsedMs(step);
    if (!answer.isOk())
        co_return answer.failure().description();
    if (answer->status != 200)
        co_return u"the ticket answer has status %1"_s.arg(answer->status);

    step.restart();
    const auto printed =
        co_await printing.directPrint(TicketPipeline::ticketJob(queue, answer->body));
    split.printMs += elapsedMs(step);
    if (!printed.isOk())
        co_return printed.failure().description();
    co_return std::nullopt;
}

// Runs a command without blocking the event loop; a failure is described.
QCoro::Task<std::optional<QString>> runCommand(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!co_await qCoro(process).start(program, arguments))
        co_return program + u" did not start"_s;
    co_await qCoro(process).waitForFinished(30s);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return program + u" failed with exit code %1"_s.arg(process.exitCode());
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> printWithCurlAndLp(const QString &url, const QString &file,
                                                       Split &split)
{
    // HTTP/1.1 like the program: the test server does not speak HTTP/2. (The argument lists are
    // built before the waits: g++ 12 cannot keep a braced list alive across co_await.)
    const QStringList curlArguments{u"--silent"_s,
                                    u"--show-error"_s,
                                    u"--fail"_s,
                                    u"--http1.1"_s,
                                    u"--cacert"_s,
                                    TestCertificates::instance().caFile(),
                                    u"--output"_s,
                                    file,
                                    url};
    // -s: lp's own report of the request id would only add console output.
    const QStringList lpArguments{u"-s"_s, u"-d"_s, queue, u"-t"_s, u"Document"_s, file};

    QElapsedTimer step;
    step.start();
    auto failure = co_await runCommand(u"curl"_s, curlArguments);
    split.downloadMs += elapsedMs(step);
    if (failure)
        co_return failure;

    step.restart();
    failure = co_await runCommand(u"lp"_s, lpArguments);
    split.printMs += elapsedMs(step);
    co_return failure;
}

void reportSplit(benchmark::State &state, const Split &split)
{
    state.counters["download_ms"] =
        benchmark::Counter(split.downloadMs, benchmark::Counter::kAvgIterations);
    state.counters["print_ms"] =
        benchmark::Counter(split.printMs, benchmark::Counter::kAvgIterations);
}

bool isReady(benchmark::State &state, const AdminSite &site)
{
    if (!TestCertificates::instance().isValid()) {
        state.SkipWithError(qPrintable(TestCertificates::instance().error()));
        return false;
    }
    if (!site.server.isListening()) {
        state.SkipWithError(
            qPrintable(u"the admin site does not listen: "_s + site.server.error()));
        return false;
    }
    return true;
}

void ticketThroughProduct(benchmark::State &state)
{
    AdminSite site(sessionsOf(state));
    if (!isReady(state, site))
        return;
    CupsPrintingService printing;
    // Watch limit 0: the print ends once the document is handed over, which is what is measured.
    printing.setJobWatchLimit(0ms);
    Split split;
    const QElapsedTimer loop = RunFigures::started();
    for (auto _ : state) {
        if (const auto failure =
                QCoro::waitFor(printThroughProduct(site.backend, printing, split))) {
            state.SkipWithError(qPrintable(*failure));
            break;
        }
    }
    figures.putMean(figureName(state, "product"), loop, state);
    figures.putTotal(figureName(state, "product.download"), split.downloadMs, state);
    figures.putTotal(figureName(state, "product.print"), split.printMs, state);
    reportSplit(state, split);
    reportResumed(state, site.server);
    PausedQueue::cancelQueuedJobs();
}

void ticketWithCurlAndLp(benchmark::State &state)
{
    AdminSite site;
    if (!isReady(state, site))
        return;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        state.SkipWithError("no folder for the downloaded ticket");
        return;
    }
    const QString file = folder.filePath(u"ticket.pdf"_s);
    Split split;
    const QElapsedTimer loop = RunFigures::started();
    for (auto _ : state) {
        if (const auto failure =
                QCoro::waitFor(printWithCurlAndLp(site.ticketUrl(), file, split))) {
            state.SkipWithError(qPrintable(*failure));
            break;
        }
    }
    figures.putMean("curl+lp", loop, state);
    reportSplit(state, split);
    PausedQueue::cancelQueuedJobs();
}

// The download's floor: the same ticket from the same server with libcurl alone.
void bareGet(benchmark::State &state)
{
    AdminSite site(sessionsOf(state));
    if (!isReady(state, site))
        return;
    // The CAs the program trusts here: the system's and the test CA.
    QTemporaryFile trusted;
    if (!trusted.open() ||
        !BareFloors::writeTrustBundle(TestCertificates::instance().caFile(), trusted) ||
        !trusted.flush()) {
        state.SkipWithError("no bundle of the trusted CAs");
        return;
    }
    BareFloors::Get get(site.ticketUrl(), trusted.fileName(), CurlTransfer::keyExchangeGroups);
    const QElapsedTimer loop = RunFigures::started();
    for (auto _ : state) {
        if (const auto failure = get.run()) {
            state.SkipWithError(qPrintable(*failure));
            break;
        }
    }
    figures.putMean(figureName(state, "bareGet"), loop, state);
    if (get.bodySize() != PausedQueue::ticket().size())
        state.SkipWithError("the bare GET did not get the whole ticket");
    reportResumed(state, site.server);
}

// The print's floor: the same ticket on the same queue with libcups alone.
void barePrint(benchmark::State &state)
{
    const QByteArray ticket = PausedQueue::ticket();
    const QElapsedTimer loop = RunFigures::started();
    for (auto _ : state) {
        const BareFloors::Printed printed = BareFloors::print(queue, ticket);
        if (!printed.failure.isEmpty()) {
            state.SkipWithError(qPrintable(printed.failure));
            break;
        }
    }
    figures.putMean("barePrint", loop, state);
    PausedQueue::cancelQueuedJobs();
}

// Hands one "to_print" row of a new display to the pipeline and waits until its job is
// journaled as queued in CUPS.
QCoro::Task<std::optional<QString>> printThroughJournal(TicketPipeline &pipeline,
                                                        qint64 displayId)
{
    PrintingRow row;
    row.id = printingId;
    row.order = u"#100234"_s;
    row.status = u"to_print"_s;
    pipeline.setDisplayPrinter(displayId, queue);
    if (!pipeline.requestAutomatic(displayId, row))
        co_return u"the pipeline did not take the row"_s;
    while (true) {
        const auto changed = co_await qCoro(&pipeline, &TicketPipeline::recordChanged, 30s);
        if (!changed)
            co_return u"no journal change within 30 s"_s;
        const PrintRecord &record = *changed;
        if (record.displayId != displayId)
            continue;
        if (record.state == PrintRecord::State::Queued)
            co_return std::nullopt;
        if (record.state == PrintRecord::State::Retrying ||
            record.state == PrintRecord::State::DownloadFailed)
            co_return u"the ticket failed: "_s + record.lastError;
    }
}

// A logger without outputs but memory: the pipeline logs only what goes wrong.
struct QuietLogger
{
    QuietLogger() { logger = &m_logger; }
    ~QuietLogger() { logger = nullptr; }
    Logger m_logger{LogRecordFormatter(false), {std::make_shared<MemoryLogOutput>()}};
};

void ticketThroughJournal(benchmark::State &state)
{
    QuietLogger quiet;
    AdminSite site;
    if (!isReady(state, site))
        return;
    QTemporaryDir folder;
    CupsPrintingService printing;
    TicketPipeline pipeline(site.backend, printing);
    pipeline.open(folder.filePath(u"print_journal.sqlite"_s));
    qint64 displayId = 0;
    const QElapsedTimer loop = RunFigures::started();
    for (auto _ : state) {
        if (const auto failure = QCoro::waitFor(printThroughJournal(pipeline, ++displayId))) {
            state.SkipWithError(qPrintable(*failure));
            break;
        }
    }
    figures.putMean("journal", loop, state);
    reportResumed(state, site.server);
    PausedQueue::cancelQueuedJobs();
}

PrintRecord benchmarkRecord(qint64 displayId)
{
    PrintRecord record;
    record.displayId = displayId;
    record.printingId = printingId;
    record.order = u"#100234"_s;
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.updatedAt = record.createdAt;
    return record;
}

// The writes of one ticket, in the pipeline's order: the record, the kept ticket and its
// state after the download, then submitting, sending (the job id) and queued.
void journalWritesOfATicket(benchmark::State &state)
{
    QTemporaryDir folder;
    auto opened = PrintJournal::open(folder.filePath(u"print_journal.sqlite"_s));
    PrintJournal &journal = *opened.journal;
    const QByteArray ticket = PausedQueue::ticket();
    qint64 displayId = 0;
    for (auto _ : state) {
        PrintRecord record = benchmarkRecord(++displayId);
        bool written = journal.insert(record) && journal.storeTicket(record.id, ticket);
        for (const auto next : {PrintRecord::State::Pending, PrintRecord::State::Submitting,
                                PrintRecord::State::Sending, PrintRecord::State::Queued}) {
            record.state = next;
            written = written && journal.update(record);
        }
        if (!written) {
            state.SkipWithError(qPrintable(journal.lastError()));
            break;
        }
    }
}

// CUPS creating a job, then the synced write of its id: a crash inside this span leaves a job
// the program cannot recognise after a restart. The jobs get no document and are cancelled.
void journalCrashWindow(benchmark::State &state)
{
    QTemporaryDir folder;
    auto opened = PrintJournal::open(folder.filePath(u"print_journal.sqlite"_s));
    PrintJournal &journal = *opened.journal;
    PrintRecord record = benchmarkRecord(1);
    if (!journal.insert(record)) {
        state.SkipWithError(qPrintable(journal.lastError()));
        return;
    }
    // The printer's settings as the printing service keeps them: the job is one request.
    const auto settings = CupsClient::queueSettings(queue);
    if (!settings.isOk()) {
        state.SkipWithError(qPrintable(settings.failure().description()));
        return;
    }
    QList<int> jobs;
    for (auto _ : state) {
        const auto created = CupsClient::createJob(queue, u"Document"_s, settings.value().options);
        if (!created.isOk()) {
            state.SkipWithError(qPrintable(created.failure().description()));
            break;
        }
        record.jobId = created.value();
        record.state = PrintRecord::State::Sending;
        if (!journal.update(record)) {
            state.SkipWithError(qPrintable(journal.lastError()));
            break;
        }
        jobs.append(created.value());
    }
    for (const int job : jobs)
        (void)CupsClient::cancelJob(job);
}

} // namespace

// Each floor runs right beside the program's step it is the floor of.
BENCHMARK(ticketThroughJournal)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(journalWritesOfATicket)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(journalCrashWindow)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(ticketThroughProduct)
    ->ArgName("resumed")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK(bareGet)
    ->ArgName("resumed")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK(barePrint)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(ticketWithCurlAndLp)->Unit(benchmark::kMillisecond)->Iterations(200);

namespace {

void printRatios()
{
    const auto get = figures.ms("bareGet");
    const auto print = figures.ms("barePrint");
    if (get && print)
        figures.put("floors", *get + *print);
    std::printf("\nRatios of this run (mean wall time per ticket):\n");
    figures.printRatio(u"download (ticketThroughProduct) / bare GET"_s, "product.download",
                       "bareGet");
    figures.printRatio(u"print (ticketThroughProduct) / bare print"_s, "product.print",
                       "barePrint");
    figures.printRatio(u"ticketThroughProduct / bare GET + bare print"_s, "product", "floors");
    figures.printRatio(u"ticketThroughJournal / bare GET + bare print"_s, "journal", "floors");
    figures.printRatio(u"ticketThroughJournal / curl + lp"_s, "journal", "curl+lp");
    figures.printRatio(u"full handshakes: download / bare GET"_s, "product.download/full",
                       "bareGet/full");
}

} // namespace

int main(int argc, char **argv)
{
    const int status = PausedQueue::runBenchmarks(argc, argv);
    printRatios();
    return status;
}
