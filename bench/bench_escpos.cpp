#include "printing/escpos/escpos_commands.h"
#include "printing/escpos/escpos_printing_service.h"
#include "printing/escpos/escpos_raster.h"

#include "fake_escpos_printer.h"
#include "run_figures.h"
#include "sized_pdf.h"
#include "task_wait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace quelmora;

// One receipt ticket for a network receipt printer: rendered and encoded by the program, beside
// a standard rasteriser (pdftoppm -mono at the same 203 dpi) on the same PDF in the same run,
// and sent whole to a fake printer on loopback.
namespace {

RunFigures figures;

// An 80 x 120 mm ticket: a heading, thirty lines of 9-point text and a total under a rule.
QByteArray ticketPdf()
{
    constexpr double mm = SizedPdf::pointsPerMillimetre;
    const double height = 120 * mm;
    QByteArray content = "BT /F1 16 Tf 20 " + QByteArray::number(height - 30, 'f', 1) +
                         " Td (PEDIDO #104233) Tj ET\n";
    for (int line = 0; line < 30; ++line) {
        content += "BT /F1 9 Tf 12 " + QByteArray::number(height - 50 - line * 10.5, 'f', 1) +
                   " Td (" + QByteArray::number(line + 1) +
                   " x Empanada de carne ............ S/ 12,50) Tj ET\n";
    }
    content += "0 g 12 " + QByteArray::number(height - 380, 'f', 1) + " 200 1.5 re f\n";
    content += "BT /F1 14 Tf 12 " + QByteArray::number(height - 400, 'f', 1) +
               " Td (TOTAL S/ 375,00) Tj ET\n";
    return SizedPdf::drawn(QSizeF(80 * mm, height), content);
}

void renderAndEncode(benchmark::State &state)
{
    const QByteArray pdf = ticketPdf();
    qsizetype bytes = 0;
    const QElapsedTimer loop = RunFigures::started();
    for (auto _ : state) {
        const Result<QImage, PrintFailure> image = EscPosRaster::render(pdf, 576);
        if (!image) {
            state.SkipWithError("the ticket could not be rendered");
            break;
        }
        const QByteArray job = EscPosCommands::job(image.value(), 1);
        bytes = job.size();
        benchmark::DoNotOptimize(job);
    }
    figures.putMean("renderAndEncode", loop, state);
    // The job's bytes on the wire, beside the nine of the status questions.
    state.counters["bytes"] = double(bytes);
}

// The same PDF through pdftoppm in black and white at 203 dpi, into a bitmap file.
void pdftoppmMono(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString input = folder.filePath(u"ticket.pdf"_s);
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(ticketPdf()) < 0) {
        state.SkipWithError("the ticket could not be written");
        return;
    }
    file.close();
    const QElapsedTimer loop = RunFigures::started();
    for (auto _ : state) {
        QProcess process;
        process.start(u"pdftoppm"_s,
                      {u"-mono"_s, u"-r"_s, u"203"_s, input, folder.filePath(u"out"_s)});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            state.SkipWithError("pdftoppm failed");
            break;
        }
    }
    figures.putMean("pdftoppmMono", loop, state);
}

// createJob (render and encode) and sendDocument (connect, status, write, status after the
// cut) to a fake printer on loopback, to the last byte written.
void ticketOnFakePrinter(benchmark::State &state)
{
    FakeEscPosPrinter printer;
    if (!printer.listen()) {
        state.SkipWithError("the fake printer does not listen");
        return;
    }
    EscPosPrintingService service(nullptr);
    DirectPrintJob job;
    job.printerUrl = printer.url();
    job.jobName = u"ticket"_s;
    job.producer = DirectPrintJob::fixedDocument(ticketPdf());
    const QElapsedTimer loop = RunFigures::started();
    for (auto _ : state) {
        const Result<int, PrintFailure> created = TestSupport::waitForTask(service.createJob(job));
        if (!created) {
            state.SkipWithError("the job could not be made");
            break;
        }
        const Result<void, PrintFailure> sent =
            TestSupport::waitForTask(service.sendDocument(created.value()));
        if (!sent) {
            state.SkipWithError("the job could not be sent");
            break;
        }
    }
    figures.putMean("ticketOnFakePrinter", loop, state);
    state.counters["cuts"] = double(printer.cuts().size());
}

} // namespace

BENCHMARK(renderAndEncode)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(pdftoppmMono)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(ticketOnFakePrinter)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    figures.printRatio(u"render and encode / pdftoppm -mono -r 203"_s, "renderAndEncode",
                       "pdftoppmMono");
    figures.printRatio(u"ticket to the last byte / pdftoppm -mono -r 203"_s, "ticketOnFakePrinter",
                       "pdftoppmMono");
    return 0;
}
