// The region merges under proxies on a part of about 200,000 facets:
// plate_200k_bin.stl is welded, its sharp edges traced and its polygon properties computed, then
// cut into fragments by the default fragment generator (superGenOptmzFragment); those fragments
// are the regions the merges start from, as in the general-region stage. With
// QUILLON_MERGE_SEEDS=m in the environment every benchmark also runs on m regions flooded from
// seeds across the edges that are not sharp (argument m), to show how the cost grows.
//   BM_GenPairRegion         the list of touching region pairs alone;
//   BM_MergeRegionPolySurf   one merge pass under quadric proxies (srfitGenSecondPolySurf),
//                            with the tolerances of the quadric stages: basetol 0.2, baseang 6,
//                            maxangtol 12;
//   BM_MergeRegionFlexSurf   one merge pass under biquadratic flex proxies
//                            (srfitGenSecondFlexSurf), with the tolerances of the flex stage:
//                            basetol 0.2, baseang 3, distance limit 1, maxangtol 6;
//   BM_MergeStepsPolySurf    the steps of the quadric pass one by one (region properties, pairs,
//                            must-not-merge marks, relation values, merge loop), each step's
//                            seconds as a counter, to show where the pass spends its time.
// Each merge benchmark runs once on fresh copies of the region map, flags, proxies and error
// weights; the proxy fit is outside the timed region. Per-edge marks are the sharp edges.
// Counters: regions before and after, pairs, seconds per 100k polygons, the peak resident size of
// the process (peak_rss_MB) and, where Linux lets the peak be reset, the rise of the resident size
// over the timed call (call_peak_MB: its peak minus what was resident before it).
//
// The mesh is looked for in the bench mesh folder (build/bench/meshes, filled by `make bench`);
// when it is absent the benchmarks are skipped with a message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "bench/shared_meshes.h"
#include "bspline/records.h"
#include "mesh/build.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "mesh/sharpedge.h"
#include "numerics/polyset.h"
#include "runtime/params.h"
#include "segment/fraggen.h"
#include "segment/mergeloop.h"
#include "segment/proxy.h"
#include "segment/proxymerge.h"
#include "segment/regionpair.h"
#include "segment/regionprop.h"
#include "segment/seedflood.h"

namespace {

const char* const kMesh = "plate_200k_bin.stl";

// The welded mesh with its properties and per-edge marks, read once.
struct Part {
    bool ok = false;
    MeshData mesh;
    PolygonProp prop{};
    std::vector<unsigned char> sharp;  // one per edge: 1 on a sharp edge
    std::vector<int> emarks;           // the same as per-edge merge marks
    GenParam gen{};
};

// A region map on the part: the regions a merge starts from.
struct Fixture {
    bool ok = false;
    const Part* part = nullptr;
    const MeshData& mesh() const { return part->mesh; }
    const PolygonProp& prop() const { return part->prop; }
    std::string source;
    int nreg = 0;  // the highest region number
    std::vector<unsigned char> flags;
    std::vector<int> map;
    int nflagged = 0;
};

const Part& part() {
    static Part x = [] {
        Part f;
        const std::filesystem::path path = benchMeshFolder() / kMesh;
        FacetSoup soup;
        if (!std::filesystem::exists(path) ||
            zmainReadFacetSoup(path.string().c_str(), "binary", 0, &soup) != 0)
            return f;
        const int nf = static_cast<int>(soup.facets.size() / 9);
        if (mesh3GenMeshData(nf, soup.facets.data(), &f.mesh) != 0) return f;
        SysParam sys{};
        GenShapeParam genshape{};
        SegParam seg{};
        SmoothParam smooth{};
        SuperParam super{};
        SubParam sub{};
        PropParam propparam{};
        OutParam out{};
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &f.gen, &genshape, &seg, &smooth, &super, &sub,
                             &propparam, &out);
        f.sharp.assign(static_cast<size_t>(f.mesh.edge.num), 0);
        if (srfitTraceSharpEdges(f.mesh, seg.pinangle, f.sharp.data()) != 0) return f;
        if (srfit2CalcPolygonProp(f.mesh, f.sharp.data(), sys.nsmooth, &smooth, &f.prop) != 0)
            return f;
        f.emarks.assign(f.sharp.begin(), f.sharp.end());
        f.ok = true;
        std::printf("merge bench mesh: %s, %d polygons, %d edges\n", kMesh, f.mesh.loop.num - 1,
                    f.mesh.edge.num);
        return f;
    }();
    return x;
}

// The regions of the default fragment generator.
bool generatorRegions(const Part& p, Fixture* f) {
    const int nloop = p.mesh.loop.num;
    const int maxfrag = nloop + 2;
    f->flags.assign(static_cast<size_t>(maxfrag), 0);
    f->map.assign(static_cast<size_t>(nloop), 0);
    if (superGenOptmzFragment(p.mesh, p.prop, p.sharp.data(), p.gen, maxfrag, &f->nreg,
                              f->flags.data(), f->map.data()) != 0)
        return false;
    f->flags.resize(static_cast<size_t>(f->nreg) + 1);
    f->source = "fragment generator";
    return true;
}

// m regions flooded from seeds at every k-th polygon across the edges that are not sharp (the
// multi-source flood), each seed with its own normal; a region's flag is set when it holds a
// polygon.
bool seededRegions(const Part& p, int m, Fixture* f) {
    const int nloop = p.mesh.loop.num;
    std::vector<FragmentProxy> proxy(static_cast<size_t>(m) + 1, FragmentProxy{});
    const int step = (nloop - 1) / m;
    for (int k = 1; k <= m; k++) {
        const int s = 1 + (k - 1) * step;
        proxy[static_cast<size_t>(k)].seed = s;
        for (int d = 0; d < 3; d++)
            proxy[static_cast<size_t>(k)].normal[d] = p.prop.normal[static_cast<size_t>(s)][d];
    }
    const std::vector<unsigned char> live(static_cast<size_t>(m) + 1, 1);
    f->map.assign(static_cast<size_t>(nloop), 0);
    if (srfitSegmentMultiRegion(p.mesh, p.sharp.data(), p.prop.normal.data(), m, live.data(),
                                proxy.data(), f->map.data()) != 0)
        return false;
    f->nreg = m;
    f->flags.assign(static_cast<size_t>(m) + 1, 0);
    for (int l = 1; l < nloop; l++) {
        const int r = f->map[static_cast<size_t>(l)];
        if (r >= 1 && r <= m) f->flags[static_cast<size_t>(r)] = 1;
    }
    f->source = "seeded flood";
    return true;
}

// The region map of a benchmark argument: 0 the generator's fragments, m > 0 m seeded regions.
const Fixture& fixture(int m) {
    static std::map<int, Fixture> cache;
    auto it = cache.find(m);
    if (it != cache.end()) return it->second;
    Fixture& f = cache[m];
    f.part = &part();
    if (!f.part->ok) return f;
    if (!(m == 0 ? generatorRegions(*f.part, &f) : seededRegions(*f.part, m, &f))) return f;
    for (size_t k = 1; k < f.flags.size(); k++)
        if (f.flags[k] != 0) f.nflagged++;
    f.ok = true;
    std::printf("merge bench regions: %s, %d regions\n", f.source.c_str(), f.nflagged);
    return f;
}

int countFlagged(const std::vector<unsigned char>& flags) {
    int n = 0;
    for (size_t k = 1; k < flags.size(); k++)
        if (flags[k] != 0) n++;
    return n;
}

// The number of touching pairs of the fixture's fragments (room for 16 per region, as the
// drivers give).
int pairCount(const Fixture& f) {
    std::vector<RegionPair> pairs(16 * static_cast<size_t>(f.nreg) + 1);
    int npair = 0;
    srfitGenPairRegion(f.mesh(), f.nreg, f.flags.data(), f.map.data(),
                       static_cast<int>(pairs.size()), &npair, pairs.data());
    return npair;
}

// The error weights angle^2 * area of every loop.
std::vector<double> errorWeights(const Fixture& f, const std::vector<double>& angle) {
    std::vector<double> w(angle.size(), 0.0);
    for (size_t l = 1; l < w.size(); l++) w[l] = angle[l] * angle[l] * f.prop().area[l];
    return w;
}

void setCounters(benchmark::State& state, const Fixture& f, int after) {
    const int npoly = f.mesh().loop.num - 1;
    state.counters["polygons"] = npoly;
    state.counters["regions_before"] = f.nflagged;
    state.counters["regions_after"] = after;
    state.counters["pairs"] = pairCount(f);
    state.counters["s_per_100k_polygons"] =
        benchmark::Counter(npoly / 1e5, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MB"] = benchPeakResidentMB();
    state.counters["call_peak_MB"] = benchStageRiseMB();
}

// The region maps every benchmark runs on: the generator's fragments (argument 0), plus m regions
// seeded at every k-th polygon when the environment variable QUILLON_MERGE_SEEDS holds m > 0. The
// seeded maps start from many more regions and take long: on the 200k plate 500 seeded regions
// take about 16 s under quadric proxies and about 8 minutes under flex proxies, the cost growing
// with the number of merges times the size of the growing union.
void regionCounts(benchmark::internal::Benchmark* b) {
    b->Arg(0);
    const char* extra = std::getenv("QUILLON_MERGE_SEEDS");
    const int m = extra != nullptr ? std::atoi(extra) : 0;
    if (m > 0) b->Arg(m);
}

void BM_GenPairRegion(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    if (!f.ok) return state.SkipWithError("no mesh plate_200k_bin.stl");
    std::vector<RegionPair> pairs(16 * static_cast<size_t>(f.nreg) + 1);
    int npair = 0, status = 0;
    for (auto _ : state) {
        status = srfitGenPairRegion(f.mesh(), f.nreg, f.flags.data(), f.map.data(),
                                    static_cast<int>(pairs.size()), &npair, pairs.data());
        benchmark::DoNotOptimize(pairs.data());
    }
    if (status != 0) return state.SkipWithError("pair list failed");
    state.counters["regions"] = f.nflagged;
    state.counters["pairs"] = npair;
    state.counters["peak_rss_MB"] = benchPeakResidentMB();
}
BENCHMARK(BM_GenPairRegion)->Apply(regionCounts)->Unit(benchmark::kMillisecond);

void BM_MergeRegionPolySurf(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    if (!f.ok) return state.SkipWithError("no mesh plate_200k_bin.stl");
    std::vector<unsigned char> flags;
    std::vector<int> map;
    std::vector<double> weights;
    int status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flags = f.flags;
        map = f.map;
        const size_t nl = static_cast<size_t>(f.mesh().loop.num);
        std::vector<PolyProxy> proxies(static_cast<size_t>(f.nreg) + 1, PolyProxy{});
        std::vector<double> dist(nl, 0.0), angle(nl, 0.0);
        srfitGenSecondPolySurf(f.mesh(), f.prop(), f.nreg, flags.data(), map.data(), proxies.data(),
                               dist.data(), angle.data());
        weights = errorWeights(f, angle);
        benchStageStart();
        state.ResumeTiming();
        status = srfitMergeRegionPolySurf(f.mesh(), f.prop(), f.part->emarks.data(), 0.2, 6.0, 12.0,
                                          f.nreg, flags.data(), proxies.data(), map.data(),
                                          weights.data());
        benchmark::DoNotOptimize(map.data());
    }
    if (status != 0) return state.SkipWithError("quadric merge failed");
    setCounters(state, f, countFlagged(flags));
}
BENCHMARK(BM_MergeRegionPolySurf)
    ->Apply(regionCounts)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_MergeRegionFlexSurf(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    if (!f.ok) return state.SkipWithError("no mesh plate_200k_bin.stl");
    std::vector<unsigned char> flags;
    std::vector<int> map;
    std::vector<double> weights;
    int status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flags = f.flags;
        map = f.map;
        const size_t nl = static_cast<size_t>(f.mesh().loop.num);
        std::vector<PolyProxy> proxies(static_cast<size_t>(f.nreg) + 1, PolyProxy{});
        std::vector<FlexProxy> surfaces(static_cast<size_t>(f.nreg) + 1, FlexProxy{});
        std::vector<double> dist(nl, 0.0), angle(nl, 0.0);
        srfitGenSecondFlexSurf(f.mesh(), f.prop(), f.nreg, flags.data(), map.data(), proxies.data(),
                               surfaces.data(), dist.data(), angle.data());
        weights = errorWeights(f, angle);
        benchStageStart();
        state.ResumeTiming();
        status = srfitMergeRegionFlexSurf(f.mesh(), f.prop(), f.part->emarks.data(), 0.2, 3.0, 1.0,
                                          6.0, f.nreg, flags.data(), proxies.data(),
                                          surfaces.data(), map.data(), weights.data());
        benchmark::DoNotOptimize(map.data());
        state.PauseTiming();
        for (FlexProxy& s : surfaces) cagdFreBsf(&s);
        state.ResumeTiming();
    }
    if (status != 0) return state.SkipWithError("flex merge failed");
    setCounters(state, f, countFlagged(flags));
}
BENCHMARK(BM_MergeRegionFlexSurf)
    ->Apply(regionCounts)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The seconds since `from`, and `from` moved to now.
double lap(std::chrono::steady_clock::time_point* from) {
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - *from).count();
    *from = now;
    return s;
}

void BM_MergeStepsPolySurf(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<int>(state.range(0)));
    if (!f.ok) return state.SkipWithError("no mesh plate_200k_bin.stl");
    const size_t nr = static_cast<size_t>(f.nreg) + 1;
    double tGroup = 0, tProp = 0, tPairs = 0, tMarks = 0, tRelation = 0, tLoop = 0;
    int status = 0, npair = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<unsigned char> flags = f.flags;
        std::vector<int> map = f.map;
        const size_t nl = static_cast<size_t>(f.mesh().loop.num);
        std::vector<PolyProxy> proxies(nr, PolyProxy{});
        std::vector<double> dist(nl, 0.0), angle(nl, 0.0);
        srfitGenSecondPolySurf(f.mesh(), f.prop(), f.nreg, flags.data(), map.data(), proxies.data(),
                               dist.data(), angle.data());
        std::vector<double> weights = errorWeights(f, angle);
        state.ResumeTiming();
        auto t = std::chrono::steady_clock::now();
        PolygonSet set;
        status = srfitGenPolygonSet(f.mesh().loop.num, f.nreg, map.data(), &set);
        tGroup = lap(&t);
        std::vector<RegionProp> rprop(nr, RegionProp{});
        if (status == 0)
            status = srfitCalcBaseRegionProp(f.mesh(), f.prop(), f.nreg, flags.data(), set,
                                             rprop.data());
        tProp = lap(&t);
        std::vector<RegionPair> pairs(16 * nr + 1);
        if (status == 0)
            status = srfitGenPairRegion(f.mesh(), f.nreg, flags.data(), map.data(),
                                        static_cast<int>(pairs.size()), &npair, pairs.data());
        tPairs = lap(&t);
        std::vector<unsigned char> marks(static_cast<size_t>(npair), 0);
        std::vector<unsigned char> done(static_cast<size_t>(npair), 0);
        std::vector<double> value(static_cast<size_t>(npair), 0.0);
        if (status == 0)
            srfitFindNotPairing(f.mesh(), f.part->emarks.data(), f.nreg, flags.data(), rprop.data(),
                                map.data(), npair, pairs.data(), marks.data());
        tMarks = lap(&t);
        if (status == 0)
            srfitCalcRelationValuePolySurf(f.mesh(), f.prop(), flags.data(), rprop.data(), set,
                                           proxies.data(), npair, pairs.data(), marks.data(),
                                           done.data(), value.data());
        tRelation = lap(&t);
        if (status == 0)
            status =
                srfitMergeRegionPolySurf1(f.mesh(), f.prop(), npair, pairs.data(), done.data(),
                                          value.data(), 0.2, 6.0, 12.0, f.nreg, rprop.data(), set,
                                          flags.data(), proxies.data(), map.data(), weights.data());
        tLoop = lap(&t);
        srfitFrePolygonSet(&set);
        benchmark::DoNotOptimize(map.data());
    }
    if (status != 0) return state.SkipWithError("a step of the quadric merge failed");
    state.counters["pairs"] = npair;
    state.counters["s_group"] = tGroup;
    state.counters["s_region_prop"] = tProp;
    state.counters["s_pairs"] = tPairs;
    state.counters["s_not_pairing"] = tMarks;
    state.counters["s_relation"] = tRelation;
    state.counters["s_merge_loop"] = tLoop;
    state.counters["peak_rss_MB"] = benchPeakResidentMB();
}
BENCHMARK(BM_MergeStepsPolySurf)
    ->Apply(regionCounts)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
