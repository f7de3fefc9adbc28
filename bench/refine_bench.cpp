// The refine stage of the default run on realistic parts: the mini-region merge
// (superMergeMiniRegion), the boundary refinement (superRefineBoundary) and the regular-region
// refinement (superRefineRegularRegion), in that order and with the arguments the run's
// refinement driver passes at segpara.refinelevel 3, on plate_200k_bin.stl and
// the 20k meshes (box_fillet, cyl_hemi, torus, plate).
// The stages before run once, outside the timed loop, as a run runs them (bench/base_route.h):
// the mesh generator, the working mesh, the region stage (super4GenInitRegion, the merge,
// superRemapRegion), the simple surfaces and the new regions with their repair and reform; the
// refinement starts from the base map they leave. Each iteration runs the three passes on fresh
// copies of the region flags and map; only the passes are timed.
// Counters: polygons, live regions before and after, the number of examined lines (the line
// pass's "counter=" totals, read from a trace log), the processor seconds of each pass and
// per 100k polygons, the peak resident size of the process (peak_rss_MB, ru_maxrss) and the
// rise of the resident size over the passes (stage_rise_MB).
//
// When the meshes are absent the benchmarks are skipped with a message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/base_route.h"
#include "bench/shared_meshes.h"
#include "merge/boundrefine.h"
#include "merge/minimerge.h"
#include "merge/regularrefine.h"
#include "runtime/trace.h"

namespace {

const char* const kMeshes[] = {"plate_200k_bin.stl", "box_fillet_20k_bin.stl",
                               "cyl_hemi_20k_bin.stl", "torus_20k_bin.stl", "plate_20k_bin.stl"};

constexpr int kTraceLinePass = 26340;

const RoutePart& part(int k) {
    static std::map<int, RoutePart> cache;
    auto it = cache.find(k);
    if (it != cache.end()) return it->second;
    RoutePart& f = cache[k];
    benchRunBaseRoute(kMeshes[k], false, &f);
    return f;
}

// The examined lines of the line pass: the sum of the "counter=" entries in the log.
int examinedLines(const std::string& log) {
    int total = 0;
    for (size_t pos = log.find("<counter=>"); pos != std::string::npos;
         pos = log.find("<counter=>", pos + 1)) {
        const size_t eol = log.find('\n', pos);
        if (eol == std::string::npos) break;
        // The values line: "\t    0)" and then the five entries.
        const size_t close = log.find(')', eol);
        if (close == std::string::npos) break;
        std::istringstream in(log.substr(close + 1));
        for (int i = 0, v = 0; i < 5 && (in >> v); i++) total += v;
    }
    return total;
}

// Processor seconds of this process (the passes are single-threaded; on a loaded machine the
// wall time says more about the other processes).
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_RefineStage(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    state.SetLabel(kMeshes[k]);
    const RoutePart& p = part(k);
    if (!p.ok) return state.SkipWithError(p.why.c_str());
    const SegParam& seg = p.p.seg;
    const std::filesystem::path logPath =
        std::filesystem::temp_directory_path() / "quillon_refine_bench.log";
    int after = 0, examined = 0, status = 0;
    double tmini = 0.0, tbound = 0.0, tregular = 0.0, rise = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<unsigned char> flags = p.base.flags;
        std::vector<int> map = p.base.map;
        traceReset();
        traceOpen("", logPath.string().c_str());
        traceOn(kTraceLinePass);
        benchStageStart();
        state.ResumeTiming();
        double t0 = cpuSeconds();
        status = superMergeMiniRegion(p.mesh, p.prop, seg.mindistol, seg.minangtol, seg.turboval,
                                      seg.zonerate, seg.slimrate, seg.exzone, p.base.simple,
                                      p.base.props.data(), p.nregion, flags.data(), map.data());
        tmini = cpuSeconds() - t0;
        t0 = cpuSeconds();
        if (status == 0)
            status = superRefineBoundary(p.mesh, p.prop, p.nregion, flags.data(), map.data());
        tbound = cpuSeconds() - t0;
        t0 = cpuSeconds();
        if (status == 0)
            status = superRefineRegularRegion(p.mesh, p.prop, p.edgeflags.data(), seg,
                                              p.base.fclass, p.nregion, flags.data(), map.data());
        tregular = cpuSeconds() - t0;
        state.PauseTiming();
        rise = benchStageRiseMB();
        traceReset();
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        examined = examinedLines(text.str());
        after = benchCountLive(flags);
        state.ResumeTiming();
    }
    std::error_code ec;
    if (std::getenv("QUILLON_KEEP_LOG") == nullptr) std::filesystem::remove(logPath, ec);
    if (status != 0)
        return state.SkipWithError(
            ("refine stage failed with status " + std::to_string(status)).c_str());
    const int npoly = p.mesh.loop.num - 1;
    const double seconds = tmini + tbound + tregular;
    state.counters["polygons"] = npoly;
    state.counters["regions_before"] = benchCountLive(p.base.flags);
    state.counters["regions_after"] = after;
    state.counters["examined_lines"] = examined;
    state.counters["mini_cpu_s"] = tmini;
    state.counters["boundary_cpu_s"] = tbound;
    state.counters["regular_cpu_s"] = tregular;
    state.counters["sec_per_100k"] = npoly > 0 ? seconds * 100000.0 / npoly : 0.0;
    state.counters["peak_rss_MB"] = benchPeakResidentMB();
    state.counters["stage_rise_MB"] = rise;
}

}  // namespace

BENCHMARK(BM_RefineStage)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);
