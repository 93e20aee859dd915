#include "net/backend_api.h"

#include <benchmark/benchmark.h>

using namespace quelmora;

namespace {

// A printings answer as the backend sends it: rows of six or more positions, with non-ASCII
// text in them so that the UTF-8 path does real work.
HttpAnswer printingsAnswer(int rows)
{
    QByteArray body = R"({"total":)" + QByteArray::number(rows) + R"(,"data":[)";
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            body += ',';
        body +=
            R"([")" + QByteArray("2024-05-01 10:") + QByteArray::number(i % 60) + R"(","Pedido #)" +
            QByteArray::number(100000 + i) + "\",\"S/ 12,50\",\"Se\xc3\xb1or P\xc3\xa9rez\",\"" +
            (i % 3 == 0 ? "to_print" : "printed") + "\"," + QByteArray::number(5000000 + i) + "]";
    }
    body += "]}";
    return HttpAnswer{200, {{"Content-Type", "application/json"}}, body};
}

void decodePrintings(benchmark::State &state)
{
    const HttpAnswer answer = printingsAnswer(int(state.range(0)));
    for (auto _ : state) {
        auto rows = BackendApi::decodePrintings(answer);
        if (!rows || rows->size() != state.range(0))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * answer.body.size());
}

} // namespace

BENCHMARK(decodePrintings)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
