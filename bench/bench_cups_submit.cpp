// Handing one ticket PDF to CUPS through the printing service, side by side with the lp command
// on the same file and queue. Run it beside a scheduler with test queues:
//   tools/with-cups build/bench/bench_cups_submit
// Both submit to a paused queue, so the jobs are accepted and kept without being filtered, and
// only the submission itself is measured; the queue is emptied afterwards.
#include "printing/cups_printing_service.h"
#include "printing/direct_print_job.h"
#include "printing/pdf_page_size.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>

#include "paused_queue.h"

#include <optional>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

const QString &queue = PausedQueue::name;

QCoro::Task<std::optional<QString>> submitOnce(CupsPrintingService &service)
{
    DirectPrintJob job;
    job.printerUrl = queue;
    job.jobName = u"Document"_s;
    job.pageFormat = PageFormat::a4(2.0);
    // As the ticket pipeline does once per ticket: its page size places it on the paper.
    const QByteArray ticket = PausedQueue::ticket();
    job.documentPageSize = PdfPageSize::ofFirstPage(ticket);
    job.producer = DirectPrintJob::fixedDocument(ticket);
    const auto outcome = co_await service.directPrint(std::move(job));
    if (!outcome.isOk())
        co_return outcome.failure().description();
    co_return std::nullopt;
}

void submitThroughService(benchmark::State &state)
{
    CupsPrintingService service;
    // Watch limit 0: the print ends once the document is handed over, which is what is measured.
    service.setJobWatchLimit(0ms);
    for (auto _ : state) {
        if (const auto failure = QCoro::waitFor(submitOnce(service))) {
            state.SkipWithError(qPrintable(*failure));
            break;
        }
    }
    PausedQueue::cancelQueuedJobs();
}

void submitWithLp(benchmark::State &state)
{
    QTemporaryFile file;
    if (!file.open() || file.write(PausedQueue::ticket()) <= 0 || !file.flush()) {
        state.SkipWithError("no ticket file");
        return;
    }
    for (auto _ : state) {
        QProcess lp;
        // -s: lp's own report of the request id would only add console output.
        lp.start(u"lp"_s, {u"-s"_s, u"-d"_s, queue, u"-t"_s, u"Document"_s, file.fileName()});
        if (!lp.waitForFinished() || lp.exitCode() != 0) {
            state.SkipWithError("lp failed");
            break;
        }
    }
    PausedQueue::cancelQueuedJobs();
}

} // namespace

BENCHMARK(submitThroughService)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(submitWithLp)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char **argv)
{
    return PausedQueue::runBenchmarks(argc, argv);
}
