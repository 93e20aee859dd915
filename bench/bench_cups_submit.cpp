// Handing one ticket PDF to CUPS through the printing service, side by side with the lp command
// on the same file and queue. Run it beside a scheduler with test queues:
//   tools/with-cups build/bench/bench_cups_submit
// Both submit to a paused queue, so the jobs are accepted and kept without being filtered, and
// only the submission itself is measured; the queue is emptied afterwards.
#include "printing/cups_printing_service.h"
#include "printing/direct_print_job.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

const QString queue = u"QuelmoraTestPaused"_s;

QByteArray ticket()
{
    static const QByteArray pdf = [] {
        QByteArray bytes;
        QTemporaryFile file;
        if (!file.open())
            return bytes;
        {
            QPdfWriter writer(file.fileName());
            writer.setPageSize(QPageSize(QPageSize::A4));
            QPainter painter(&writer);
            painter.drawText(QPointF(100, 100), u"Pedido #100234 · S/ 12,50"_s);
        }
        file.seek(0);
        return file.readAll();
    }();
    return pdf;
}

QCoro::Task<std::optional<QString>> submitOnce(CupsPrintingService &service)
{
    DirectPrintJob job;
    job.printerUrl = queue;
    job.jobName = u"Document"_s;
    job.pageFormat = PageFormat::a4(2.0);
    job.producer = DirectPrintJob::fixedDocument(ticket());
    const auto outcome = co_await service.directPrint(std::move(job));
    if (!outcome.isOk())
        co_return outcome.failure().description();
    co_return std::nullopt;
}

void cancelQueuedJobs()
{
    QProcess::execute(u"cancel"_s, {u"-a"_s, queue});
}

void submitThroughService(benchmark::State &state)
{
    CupsPrintingService service;
    // The print ends at the first look at the job: what is measured is the hand-over.
    service.setJobWatchLimit(0ms);
    for (auto _ : state) {
        if (const auto failure = QCoro::waitFor(submitOnce(service))) {
            state.SkipWithError(qPrintable(*failure));
            break;
        }
    }
    cancelQueuedJobs();
}

void submitWithLp(benchmark::State &state)
{
    QTemporaryFile file;
    if (!file.open() || file.write(ticket()) <= 0 || !file.flush()) {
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
    cancelQueuedJobs();
}

} // namespace

BENCHMARK(submitThroughService)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(submitWithLp)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char **argv)
{
    // The ticket is drawn with fonts, which need a (headless) GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        qWarning("CUPS_SERVER is not set: run this under tools/with-cups");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
