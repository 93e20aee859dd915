// A shop's day in a few minutes: twenty display pages, each with its own poller, polling 150
// printings from the test HTTPS server (on a thread of its own) at a shortened period, until at
// least 12 000 lists have been fetched, decoded and shown. Half of the displays get the same
// answer at every poll; the other half alternate between two lists that differ in every row, as
// when new orders push the list down. Every request opens its own TLS connection, as the program
// does.
//
// The heap in use (mallinfo2's uordblks) and the resident size are printed every 1 000 polls.
// After a warm-up of 2 000 polls the heap must stay flat: the growth over the second half of the
// run, from its first sample to its last, is printed last and should be under 1 %.
//
// It is a soak run, not a Google Benchmark: run it as
//   build/bench/bench_memory_soak [period_ms] [polls]
// (defaults 200 and 12000).
#include "program_displays.h"
#include "test_certificates.h"
#include "threaded_https_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;

namespace {

constexpr int displayCount = 20;
constexpr int rowsPerDisplay = 150;
constexpr qint64 firstDisplayId = 201;
constexpr qint64 sampleEvery = 1000;
constexpr qint64 warmUpPolls = 2000;

QByteArray printingsPath(qint64 displayId)
{
    return "/api/v1/displays/" + QByteArray::number(displayId) + "/manage_printing";
}

// A display's printings, all printed already, newest first, shifted by generation.
QByteArray printingsAnswer(qint64 displayId, int generation)
{
    QByteArray data;
    for (int i = 0; i < rowsPerDisplay; ++i) {
        const qint64 id = displayId * 1'000'000 + generation + rowsPerDisplay - i;
        if (!data.isEmpty())
            data += ',';
        data +=
            "[\"16/12/2026 10:" + QByteArray::number((generation + i) % 60).rightJustified(2, '0') +
            "\",\"Pedido #" + QByteArray::number(id % 1'000'000) +
            "\",\"S/ 12,50\",\"Se\xc3\xb1or P\xc3\xa9rez\",\"printed\"," + QByteArray::number(id) +
            "]";
    }
    return "{\"total\":" + QByteArray::number(rowsPerDisplay) + ",\"data\":[" + data + "]}";
}

bool changes(int displayIndex)
{
    return displayIndex % 2 == 1;
}

void routeDisplays(TestHttpsServer &server)
{
    for (int d = 0; d < displayCount; ++d) {
        const qint64 displayId = firstDisplayId + d;
        const ScriptedResponse answers[2] = {
            ScriptedResponse::json(printingsAnswer(displayId, 0)),
            ScriptedResponse::json(printingsAnswer(displayId, changes(d) ? 1 : 0))};
        server.setRoute(
            printingsPath(displayId),
            [answers, turn = 0](const RecordedRequest &) mutable { return answers[turn++ % 2]; });
    }
}

double heapMiB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

double residentMiB()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * 4096.0 / (1024.0 * 1024.0) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const auto period =
        std::chrono::milliseconds(arguments.size() > 1 ? arguments[1].toInt() : 200);
    const qint64 polls = arguments.size() > 2 ? arguments[2].toLongLong() : 12000;

    if (!TestCertificates::instance().isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(TestCertificates::instance().error()));
        return 1;
    }
    ThreadedHttpsServer server(TestCertificates::instance().trustedServer(), &routeDisplays);
    if (!server.isListening()) {
        std::fprintf(stderr, "the backend does not listen\n");
        return 1;
    }

    std::printf("%d displays, %d rows, period %lld ms, %lld polls\n", displayCount, rowsPerDisplay,
                qlonglong(period.count()), polls);
    std::printf("%8s %8s %10s %10s %9s\n", "polls", "seconds", "heap_MiB", "rss_MiB", "log_lines");
    QElapsedTimer clock;
    clock.start();
    std::vector<double> heapAfterWarmUp;
    std::vector<double> secondsAfterWarmUp;
    {
        ProgramDisplays screen(server.endpoints());
        screen.openPages(firstDisplayId, displayCount, period);
        while (screen.published() < polls) {
            if (!screen.waitForPublished(sampleEvery, 60s)) {
                std::fprintf(stderr, "the pages stopped polling\n");
                return 1;
            }
            // The test server records every request; the program under test does not.
            server.run([](TestHttpsServer &backend) { backend.forgetRecorded(); });
            const double heap = heapMiB();
            std::printf("%8lld %8.1f %10.2f %10.2f %9lld\n", screen.published(),
                        double(clock.elapsed()) / 1000.0, heap, residentMiB(),
                        qlonglong(screen.logLines().size()));
            std::fflush(stdout);
            if (screen.published() >= warmUpPolls) {
                heapAfterWarmUp.push_back(heap);
                secondsAfterWarmUp.push_back(double(clock.elapsed()) / 1000.0);
            }
        }
        // What the program logged during the run, if anything: its last record.
        const QStringList lines = screen.logLines();
        for (const QString &line : lines.mid(std::max<qsizetype>(0, lines.size() - 5)))
            std::printf("log: %s\n", qPrintable(line));
    }
    // The samples may move up and down (what a connection held is freed on its thread, some
    // time after the answer), so the growth is read from the
    // least-squares line through the second half's samples rather than from two of them.
    const std::size_t half = heapAfterWarmUp.size() / 2;
    if (heapAfterWarmUp.size() - half >= 3) {
        double n = 0, sumT = 0, sumH = 0, sumTT = 0, sumTH = 0;
        for (std::size_t i = half; i < heapAfterWarmUp.size(); ++i) {
            const double t = secondsAfterWarmUp[i];
            const double h = heapAfterWarmUp[i];
            n += 1;
            sumT += t;
            sumH += h;
            sumTT += t * t;
            sumTH += t * h;
        }
        const double slope = (n * sumTH - sumT * sumH) / (n * sumTT - sumT * sumT);
        const double mean = sumH / n;
        const double span = secondsAfterWarmUp.back() - secondsAfterWarmUp[half];
        std::printf("heap over the second half (%.0f s): first %.2f, last %.2f, mean %.2f MiB; "
                    "trend %+.3f MiB/min, %+.2f MiB (%+.2f %%) over the half\n",
                    span, heapAfterWarmUp[half], heapAfterWarmUp.back(), mean, slope * 60.0,
                    slope * span, slope * span / mean * 100.0);
    }
    return 0;
}
