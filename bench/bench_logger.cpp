// Cost of one log call with the three real outputs while the memory buffer is full, the
// snapshot copy included.
#include "logging/console_log_output.h"
#include "logging/file_log_output.h"
#include "logging/logger.h"
#include "logging/memory_log_output.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

// Fills the memory buffer to its cap, then measures log calls that each deliver their snapshot
// to a listener, as with the log console open.
void measureFullBuffer(benchmark::State &state, Logger &logger, MemoryLogOutput &memory)
{
    const QString message = u"Connection error: timed out after 15 s"_s;
    while (memory.logLines().size() < MemoryLogOutput::maxLines)
        logger.error(message);
    QCoreApplication::processEvents();

    qsizetype delivered = 0;
    QObject::connect(&memory, &MemoryLogOutput::logStream,
                     [&delivered](const QStringList &snapshot) { delivered += snapshot.size(); });
    for (auto _ : state) {
        logger.error(message);
        // Deliver the queued snapshot so that snapshots do not pile up between calls.
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(delivered);
}

void logCallWithAllOutputs(benchmark::State &state)
{
    QTemporaryDir dir;
    std::FILE *devNull = std::fopen("/dev/null", "w");
    auto memory = std::make_shared<MemoryLogOutput>();
    Logger logger(LogRecordFormatter(),
                  {std::make_shared<ConsoleLogOutput>(devNull),
                   std::make_shared<FileLogOutput>(dir.filePath(u"quelmora_dranvel.log"_s)),
                   memory});
    measureFullBuffer(state, logger, *memory);
    std::fclose(devNull);
}
BENCHMARK(logCallWithAllOutputs)->Unit(benchmark::kMicrosecond);

// The same without the two outputs that make system calls, to tell their share.
void logCallWithMemoryOutputOnly(benchmark::State &state)
{
    auto memory = std::make_shared<MemoryLogOutput>();
    Logger logger(LogRecordFormatter(), {memory});
    measureFullBuffer(state, logger, *memory);
}
BENCHMARK(logCallWithMemoryOutputOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
