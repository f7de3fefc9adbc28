// The automatic surface stage of the default run (superAutoNewSurface: primitive patches, the
// refitter of sys.genflg 8, the widening over the new regions and the deformation of
// superAutoDeformSurface2 with the grid-point passes) on plate_200k_bin.stl and
// the 20k meshes (box_fillet, cyl_hemi, torus, plate).
// The stages before run once, outside the timed loop, as a run runs them (bench/base_route.h):
// the mesh generator, the working mesh, the region stage, the simple surfaces, the new regions
// and the refinement driver. Each iteration then builds, still untimed, the mesh-level B-rep
// model of the refined regions and what the surface driver prepares (node points, the simple
// curves of the lines, the fitting controls, the edge marks), and times the stage alone.
// Counters: polygons, regions, surfaces made, the processor seconds of the stage, of its part
// before progress step 81 (primitives and fitter) and of the grid-point deformation (steps 82
// to 84: srfit3DeformBaseSurface1 and both srfit3DeformBaseSurfaceGx passes), the peak resident
// size of the process (peak_rss_MB, ru_maxrss) and the rise of the resident size over the stage
// (stage_rise_MB). The step times come from the progress file of the call, written under a
// processor-millisecond clock installed in the trace facility.
//
// When the meshes are absent the benchmarks are skipped with a message.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/brepstage.h"
#include "app/surfstage.h"
#include "bench/base_route.h"
#include "bench/shared_meshes.h"
#include "bspline/records.h"
#include "numerics/index.h"
#include "runtime/surffitctrl.h"
#include "runtime/trace.h"
#include "surface/autosurf.h"
#include "surface/fitrecords.h"
#include "surface/simplecurve.h"
#include "topology/brep.h"
#include "trim/simplecross.h"

namespace {

const char* const kMeshes[] = {"plate_200k_bin.stl", "box_fillet_20k_bin.stl",
                               "cyl_hemi_20k_bin.stl", "torus_20k_bin.stl", "plate_20k_bin.stl"};

const RoutePart& part(int k) {
    static std::map<int, RoutePart> cache;
    auto it = cache.find(k);
    if (it != cache.end()) return it->second;
    RoutePart& f = cache[k];
    benchRunBaseRoute(kMeshes[k], true, &f);
    return f;
}

// Processor milliseconds of this process in place of the trace facility's clock seconds, so
// that the progress lines give the milliseconds the stage computed (the stage is
// single-threaded; on a loaded machine the wall time says more about the other processes). It
// starts well above 0 (0 means "no run started").
int64_t millisecondClock() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1000 + static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The elapsed time of each progress step in a progress file written at weight 1 (the step is
// the thousandths divided by 10); the last line of a step wins.
std::map<int, int> progressTimes(const std::filesystem::path& path) {
    std::map<int, int> times;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        int thousandths = 0, elapsed = 0;
        if (std::sscanf(line.c_str(), "TRACE@%d %d sec", &thousandths, &elapsed) == 2)
            times[thousandths / 10] = elapsed;
    }
    return times;
}

// What the surface driver prepares before the stage, for one call.
struct StageInput {
    BrepModel topo;
    std::vector<unsigned char> nodemarks;
    SimpleSurface simple;
    SimpleNode nodes;
    SimpleCurve curves;
    std::vector<CurveFitCtrl> linectrl;
    std::vector<SurfFitCtrl> ctrl;
    std::vector<int> marks;
    std::vector<int> made;
    std::vector<Bsf> surf;
    ~StageInput() {
        for (std::size_t j = 1; j < made.size() && j < surf.size(); j++)
            if (made[j] != 0) cagdFreBsf(&surf[j]);
        srfit3FreSimpleTables(&nodes, &curves, &simple, nullptr);
        topoFreBrepModel(&topo);
    }
};

// The mesh-level model of the refined regions and the surface driver's preparations (as
// app/surfstage.cpp does them). Returns 0 or the first failing status.
int prepare(const RoutePart& p, StageInput* in) {
    const ParamRecords& pa = p.p;
    const RouteRegions& r = p.after;
    const int n = p.nregion;
    in->nodemarks.assign(at(p.mesh.vrtx.num), 0);
    int status = superMainGenBrepModel(p.mesh, p.prop, pa.sys, pa.gen, n, r.flags.data(),
                                       r.map.data(), in->nodemarks.data(), &in->topo);
    if (status != 0) return status;
    in->simple = r.simple;
    srfit3AlcSimpleNode(in->topo.nodes.num, &in->nodes);
    srfit3AlcSimpleCurve(in->topo.lines.num, &in->curves);
    for (int i = 1; i <= in->topo.nodes.num; i++) {
        const BrepNode& nd = in->topo.nodes.entries[at(i)];
        in->nodes.flags[at(i)] = 1;
        in->nodes.pnts[3 * at(i)] = nd.x;
        in->nodes.pnts[3 * at(i) + 1] = nd.y;
        in->nodes.pnts[3 * at(i) + 2] = nd.z;
    }
    const int nline = in->topo.lines.num < 0 ? 0 : in->topo.lines.num;
    in->linectrl.assign(at(nline) + 1, CurveFitCtrl{});
    for (int j = 1; j <= nline; j++) {
        in->linectrl[at(j)].degree = 3;
        in->linectrl[at(j)].cont = 2;
        in->linectrl[at(j)].nsgm = 2;
        in->linectrl[at(j)].fair = 1.0;
    }
    const double tol[2] = {pa.gen.mintol, pa.gen.minang};
    status = srfit3GenSimpleCurve2(p.mesh, in->topo, pa.gen.boundtol, tol, in->curves.flags.data(),
                                   in->curves.curves.data(), in->linectrl.data());
    if (status == 0 && pa.sys.doctorflg != 0)
        status =
            srfit3CheckXrossSimpleCurve(in->topo, n, r.flags, in->curves, in->simple, tol, nullptr);
    if (status != 0) return status;
    superGenSurfFitCtrl(pa.gen, n, r.flags, in->simple, r.props, &in->ctrl);
    in->marks.assign(at(p.mesh.edge.num), 0);
    for (std::size_t e = 0; e < in->marks.size() && e < p.edgeflags.size(); e++) {
        if ((p.edgeflags[e] & 0x0F) != 0) in->marks[e] |= 0x1;
        if ((p.edgeflags[e] & 0xF0) != 0) in->marks[e] |= 0x10;
    }
    in->made.assign(at(n) + 1, 0);
    in->surf.assign(at(n) + 1, Bsf{});
    return 0;
}

void BM_AutoNewSurface(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    state.SetLabel(kMeshes[k]);
    const RoutePart& p = part(k);
    if (!p.ok) return state.SkipWithError(p.why.c_str());
    const ParamRecords& pa = p.p;
    const RouteRegions& r = p.after;
    const std::string tag = std::to_string(getpid());
    const std::filesystem::path tmp = std::filesystem::temp_directory_path();
    const std::filesystem::path logPath = tmp / ("quillon_autosurf_" + tag + ".log");
    const std::filesystem::path progPath = tmp / ("quillon_autosurf_" + tag + ".prg");
    int status = 0, made = 0;
    double rise = 0.0;
    std::map<int, int> steps;
    for (auto _ : state) {
        state.PauseTiming();
        auto in = std::make_unique<StageInput>();
        status = prepare(p, in.get());
        if (status != 0) {
            state.ResumeTiming();
            break;
        }
        const double tol[2] = {pa.gen.mintol, pa.gen.minang};
        traceReset();
        traceSetClock(millisecondClock, nullptr);
        traceOpen(progPath.string().c_str(), logPath.string().c_str());
        benchStageStart();
        state.ResumeTiming();
        const int start = static_cast<int>(millisecondClock() - traceRunStartTime());
        status = superAutoNewSurface(
            p.mesh, p.prop, in->marks.data(), p.nregion, r.flags.data(), p.prevmap.data(),
            r.map.data(), p.info, r.fclass.data(), in->simple.flags.data(),
            in->simple.frames.data(), in->simple.simplesrf.data(), in->ctrl.data(),
            r.basepnt.data(), in->curves.flags.data(), in->curves.curves.data(),
            in->linectrl.data(), in->nodes.flags.data(), in->nodes.pnts.data(), pa.sys, pa.gen, tol,
            &in->topo, in->made.data(), in->surf.data());
        const int end = static_cast<int>(millisecondClock() - traceRunStartTime());
        state.PauseTiming();
        rise = benchStageRiseMB();
        traceReset();
        traceSetClock(nullptr, nullptr);
        steps = progressTimes(progPath);
        steps[0] = start;
        steps[100] = end;
        made = 0;
        for (int j = 1; j <= p.nregion; j++)
            if (in->made[at(j)] != 0) made++;
        in.reset();
        state.ResumeTiming();
    }
    std::error_code ec;
    std::filesystem::remove(logPath, ec);
    std::filesystem::remove(progPath, ec);
    if (status != 0)
        return state.SkipWithError(
            ("surface stage failed with status " + std::to_string(status)).c_str());
    auto span = [&steps](int a, int b) {
        return steps.count(a) != 0 && steps.count(b) != 0 ? (steps[b] - steps[a]) / 1000.0 : -1.0;
    };
    state.counters["polygons"] = p.mesh.loop.num - 1;
    state.counters["regions"] = benchCountLive(r.flags);
    state.counters["surfaces"] = made;
    state.counters["stage_cpu_s"] = span(0, 100);
    state.counters["fit_cpu_s"] = span(0, 81);
    state.counters["griddeform_cpu_s"] = span(82, 84);
    state.counters["peak_rss_MB"] = benchPeakResidentMB();
    state.counters["stage_rise_MB"] = rise;
}

}  // namespace

BENCHMARK(BM_AutoNewSurface)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);
