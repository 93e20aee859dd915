// One automatic print, from the moment a poll has listed a new "to_print" printing to the moment
// CUPS has accepted its job: the ticket download from the admin site and the direct print, as a
// display page does them, side by side with curl downloading the same ticket and lp submitting
// it. Run it beside a scheduler with test queues:
//   tools/with-cups build/bench/bench_ticket_latency
// The admin site is the test HTTPS server on 127.0.0.1, answering from a thread of its own. Both
// sides print on a paused queue, so the jobs are accepted and kept without being filtered; the
// queue is emptied afterwards. The counters split each side's time into download and print.
#include "journal/print_dispatcher.h"
#include "net/backend_api.h"
#include "net/http_client.h"
#include "printing/cups_printing_service.h"

#include "test_certificates.h"
#include "threaded_https_server.h"

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>

#include "paused_queue.h"

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

const QString &queue = PausedQueue::name;
constexpr qint64 printingId = 100234;
const QByteArray ticketPath = "/admin/printings/100234/print.pdf";

// The admin site serving the ticket, and the program's connection to it.
struct AdminSite
{
    // The ticket is drawn here, on the GUI thread, and only served from the server's thread.
    AdminSite()
        : server(TestCertificates::instance().trustedServer(),
                 [pdf = PausedQueue::ticket()](TestHttpsServer &site) {
                     site.setRoute(ticketPath, ScriptedResponse::withBody(pdf, "application/pdf"));
                 })
    {
        client.setExtraCaCertificates(server.endpoints().extraCaCertificates);
    }

    [[nodiscard]] QString ticketUrl() const
    {
        return server.endpoints().adminBase + u"/printings/%1/print.pdf"_s.arg(printingId);
    }

    ThreadedHttpsServer server;
    HttpClient client;
    BackendApi backend{client, server.endpoints()};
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
        co_await printing.directPrint(PrintDispatcher::ticketJob(queue, answer->body));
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
        state.SkipWithError("the admin site does not listen");
        return false;
    }
    return true;
}

void ticketThroughProduct(benchmark::State &state)
{
    AdminSite site;
    if (!isReady(state, site))
        return;
    CupsPrintingService printing;
    // The print ends at the first look at the job: what is measured is the hand-over.
    printing.setJobWatchLimit(0ms);
    Split split;
    for (auto _ : state) {
        if (const auto failure =
                QCoro::waitFor(printThroughProduct(site.backend, printing, split))) {
            state.SkipWithError(qPrintable(*failure));
            break;
        }
    }
    reportSplit(state, split);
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
    for (auto _ : state) {
        if (const auto failure =
                QCoro::waitFor(printWithCurlAndLp(site.ticketUrl(), file, split))) {
            state.SkipWithError(qPrintable(*failure));
            break;
        }
    }
    reportSplit(state, split);
    PausedQueue::cancelQueuedJobs();
}

} // namespace

BENCHMARK(ticketThroughProduct)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(ticketWithCurlAndLp)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char **argv)
{
    return PausedQueue::runBenchmarks(argc, argv);
}
