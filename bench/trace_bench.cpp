// Cost of a switched-off trace frame: every routine of the pipeline opens one, so this is the
// overhead tracing adds to a run when it is not asked for.
#include <benchmark/benchmark.h>

#include "runtime/trace.h"

static void BM_SwitchedOffFrames(benchmark::State& state) {
    traceReset();
    for (auto _ : state) {
        for (int i = 0; i < 10000000; i++) {
            TraceFrame frame(26101, "srfit3CalcSomethingLongerName");
            traceInt("n=", i);
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000000);
}
BENCHMARK(BM_SwitchedOffFrames)->Unit(benchmark::kMillisecond)->Iterations(1);
