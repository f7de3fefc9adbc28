// The refine stage on realistic parts: the mini-region merge (superMergeMiniRegion) and the
// regular-region refinement (superRefineRegularRegion) on ../shared/meshes/plate_200k_bin.stl and
// the 20k meshes (box_fillet, cyl_hemi, torus, plate). Each part is welded, its sharp edges
// traced, its polygon properties computed and cut into fragments by the default fragment
// generator; those fragments stand for the stage's region map, and every region gets its simple
// surface (superMainGenSimpleSurface). All of that runs once, outside the timed loop; each
// iteration runs the two passes on fresh copies of the map and flags. The boundary-line
// refinement of the stage is not part of this tree yet and is left out.
// Counters: live regions before and after, the number of examined lines (the line pass's
// "counter=" totals, read from a trace log), seconds per 100k polygons and the peak resident
// size of the process (peak_rss_MB, ru_maxrss).
//
// The meshes are looked for in shared/meshes beside the checkout or beside one of its parents;
// when they are absent the benchmarks are skipped with a message.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "app/simpletables.h"
#include "classify/classes.h"
#include "merge/minimerge.h"
#include "merge/regularrefine.h"
#include "mesh/build.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "runtime/trace.h"
#include "segment/fraggen.h"
#include "segment/sharpedge.h"
#include "surface/simplesurf.h"

namespace {

const char* const kMeshes[] = {"plate_200k_bin.stl", "box_fillet_20k_bin.stl",
                               "cyl_hemi_20k_bin.stl", "torus_20k_bin.stl", "plate_20k_bin.stl"};

constexpr int kTraceLinePass = 26340;

double peakResidentMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

std::filesystem::path meshFolder() {
    std::error_code ec;
    for (std::filesystem::path p = QUILLON_SOURCE_DIR; p.has_relative_path(); p = p.parent_path())
        if (std::filesystem::is_directory(p.parent_path() / "shared" / "meshes", ec))
            return p.parent_path() / "shared" / "meshes";
    return {};
}

// One part with everything the refine stage reads.
struct Part {
    bool ok = false;
    MeshData mesh;
    PolygonProp prop{};
    std::vector<unsigned char> sharp;
    GenParam gen{};
    SegParam seg{};
    int n = 0;
    std::vector<unsigned char> flags;
    std::vector<int> map;
    std::vector<FragmentClass> fclass;
    SimpleSurface simple;
    std::vector<SimpleSurfProp> stat;
    int live = 0;
};

int countLive(const std::vector<unsigned char>& flags) {
    int n = 0;
    for (size_t k = 1; k < flags.size(); k++)
        if (flags[k] != 0) n++;
    return n;
}

bool load(const char* name, Part* f) {
    const std::filesystem::path path = meshFolder() / name;
    FacetSoup soup;
    if (!std::filesystem::exists(path) ||
        zmainReadFacetSoup(path.string().c_str(), "binary", 0, &soup) != 0)
        return false;
    const int nf = static_cast<int>(soup.facets.size() / 9);
    if (mesh3GenMeshData(nf, soup.facets.data(), &f->mesh) != 0) return false;
    SysParam sys{};
    GenShapeParam genshape{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam propparam{};
    OutParam out{};
    zmainSetDefaultParam(8, 0, 0, 0, &sys, &f->gen, &genshape, &f->seg, &smooth, &super, &sub,
                         &propparam, &out);
    f->sharp.assign(static_cast<size_t>(f->mesh.edge.num), 0);
    if (srfitTraceSharpEdges(f->mesh, f->seg.pinangle, f->sharp.data()) != 0) return false;
    if (srfit2CalcPolygonProp(f->mesh, f->sharp.data(), sys.nsmooth, &smooth, &f->prop) != 0)
        return false;
    const int nloop = f->mesh.loop.num;
    const int maxfrag = nloop + 2;
    f->flags.assign(static_cast<size_t>(maxfrag), 0);
    f->map.assign(static_cast<size_t>(nloop), 0);
    if (superGenOptmzFragment(f->mesh, f->prop, f->sharp.data(), f->gen, maxfrag, &f->n,
                              f->flags.data(), f->map.data()) != 0)
        return false;
    f->flags.resize(static_cast<size_t>(f->n) + 1);
    f->fclass.assign(static_cast<size_t>(f->n) + 1, FragmentClass{});
    for (FragmentClass& c : f->fclass) c.zone = 3;
    const std::vector<RegionInfo> info(static_cast<size_t>(f->n) + 1);
    if (srfit3AlcSimpleSurface(f->n, &f->simple) != 0) return false;
    f->stat.assign(static_cast<size_t>(f->n) + 1, SimpleSurfProp{});
    std::vector<uint8_t> basepnt(static_cast<size_t>(f->mesh.vrtx.num), 0);
    if (superMainGenSimpleSurface(f->mesh, f->prop, f->gen, f->n, f->flags.data(), f->map.data(),
                                  info, f->fclass, &f->simple, &f->stat, basepnt.data()) != 0)
        return false;
    f->live = countLive(f->flags);
    std::printf("refine bench %s: %d polygons, %d regions\n", name, nloop - 1, f->live);
    return true;
}

const Part& part(int k) {
    static std::map<int, Part> cache;
    auto it = cache.find(k);
    if (it != cache.end()) return it->second;
    Part& f = cache[k];
    f.ok = load(kMeshes[k], &f);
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

void BM_RefineStage(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const Part& p = part(k);
    if (!p.ok) {
        state.SkipWithError("mesh not found in ../shared/meshes (or a stage before failed)");
        return;
    }
    const std::filesystem::path logPath =
        std::filesystem::temp_directory_path() / "quillon_refine_bench.log";
    int after = 0, examined = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<unsigned char> flags = p.flags;
        std::vector<int> map = p.map;
        traceReset();
        traceOpen("", logPath.string().c_str());
        traceOn(kTraceLinePass);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        int status = superMergeMiniRegion(
            p.mesh, p.prop, p.seg.mindistol, p.seg.minangtol, p.seg.turboval, p.seg.zonerate,
            p.seg.slimrate, p.seg.exzone, p.simple, p.stat.data(), p.n, flags.data(), map.data());
        if (status == 0)
            status = superRefineRegularRegion(p.mesh, p.prop, p.sharp.data(), p.seg, p.fclass, p.n,
                                              flags.data(), map.data());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        traceReset();
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        examined = examinedLines(text.str());
        after = countLive(flags);
        if (status != 0) state.SkipWithError("refine stage failed");
        state.ResumeTiming();
    }
    std::error_code ec;
    if (std::getenv("QUILLON_KEEP_LOG") == nullptr) std::filesystem::remove(logPath, ec);
    const int npoly = p.mesh.loop.num - 1;
    state.SetLabel(kMeshes[k]);
    state.counters["polygons"] = npoly;
    state.counters["regions_before"] = p.live;
    state.counters["regions_after"] = after;
    state.counters["examined_lines"] = examined;
    state.counters["sec_per_100k"] = npoly > 0 ? seconds * 100000.0 / npoly : 0.0;
    state.counters["peak_rss_MB"] = peakResidentMB();
}

}  // namespace

BENCHMARK(BM_RefineStage)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);
