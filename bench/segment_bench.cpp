// Region maps on a mesh of about 200,000 polygons: the multi-source flood that labels the whole
// mesh from one seed per fragment, the near-fragment bit matrix with the neighbour lists of every
// fragment, the connectivity check of every region, the block builder and the sharp-edge tracer.
// Each reports its time and, as counters, the memory it takes: the bit matrix, the scratch tables
// and the peak resident size of the process.
//
// The mesh is plate_200k_bin.stl when present, else a box of 199,692 triangles.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "bench/shared_meshes.h"
#include "mesh/build.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "mesh/regionmap.h"
#include "mesh/sharpedge.h"
#include "segment/flatpatch.h"
#include "segment/seedflood.h"

namespace {

// The corners of the box [0,1]^3 with every face cut into n x n squares of two triangles.
std::vector<double> boxSoup(int n) {
    std::vector<double> c;
    auto quad = [&](const std::array<double, 3>& o, const std::array<double, 3>& u,
                    const std::array<double, 3>& v, int i, int j) {
        auto at = [&](int a, int b) {
            std::array<double, 3> p;
            for (int k = 0; k < 3; k++) p[k] = o[k] + u[k] * a / n + v[k] * b / n;
            return p;
        };
        for (const auto& p :
             {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
            c.insert(c.end(), p.begin(), p.end());
    };
    const std::array<double, 3> o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            quad(o, y, x, i, j);
            quad(z, x, y, i, j);
            quad(o, x, z, i, j);
            quad(y, z, x, i, j);
            quad(o, z, y, i, j);
            quad(x, y, z, i, j);
        }
    return c;
}

struct Fixture {
    bool ok = false;
    std::string source;
    MeshData mesh;
    std::vector<std::array<float, 3>> normals;
    std::vector<unsigned char> noFlags;  // one zero byte per edge
};

const Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        std::vector<double> facets;
        const std::filesystem::path plate = benchMeshPath("plate_200k_bin.stl");
        FacetSoup soup;
        if (std::filesystem::exists(plate) &&
            zmainReadFacetSoup(plate.string().c_str(), "binary", 0, &soup) == 0) {
            facets = std::move(soup.facets);
            x.source = "plate_200k_bin.stl";
        } else {
            facets = boxSoup(129);
            x.source = "generated box";
        }
        const int nf = static_cast<int>(facets.size() / 9);
        if (mesh3GenMeshData(nf, facets.data(), &x.mesh) != 0) return x;
        const size_t n = static_cast<size_t>(x.mesh.loop.num);
        std::vector<float> area(n);
        std::vector<std::array<float, 3>> centre(n);
        x.normals.resize(n);
        if (poly2CalcLoopNormArea(x.mesh, area.data(), centre.data(), x.normals.data()) != 0)
            return x;
        x.noFlags.assign(static_cast<size_t>(x.mesh.edge.num), 0);
        x.ok = true;
        std::printf("segment bench mesh: %s, %d polygons, %d edges\n", x.source.c_str(),
                    x.mesh.loop.num - 1, x.mesh.edge.num);
        return x;
    }();
    return f;
}

// Proxies of m fragments seeded at every k-th polygon, each with its seed's normal.
std::vector<FragmentProxy> seededProxies(const Fixture& f, int m) {
    const int nloop = f.mesh.loop.num;
    std::vector<FragmentProxy> proxy(static_cast<size_t>(m) + 1, FragmentProxy{});
    const int step = (nloop - 1) / m;
    for (int k = 1; k <= m; k++) {
        const int s = 1 + (k - 1) * step;
        proxy[k].seed = s;
        for (int d = 0; d < 3; d++) proxy[k].normal[d] = f.normals[s][d];
    }
    return proxy;
}

// The fragment map of m seeded fragments.
std::vector<int> fragmentMap(const Fixture& f, int m) {
    const std::vector<FragmentProxy> proxy = seededProxies(f, m);
    const std::vector<unsigned char> flags(static_cast<size_t>(m) + 1, 1);
    std::vector<int> map(static_cast<size_t>(f.mesh.loop.num), 0);
    srfitSegmentMultiRegion(f.mesh, f.noFlags.data(), f.normals.data(), m, flags.data(),
                            proxy.data(), map.data());
    return map;
}

void setMemory(benchmark::State& state, double scratchBytes) {
    state.counters["scratch_MB"] = scratchBytes / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = benchPeakResidentMB();
}

void BM_SegmentMultiRegion(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("no mesh");
    const int m = static_cast<int>(state.range(0));
    const std::vector<FragmentProxy> proxy = seededProxies(f, m);
    const std::vector<unsigned char> flags(static_cast<size_t>(m) + 1, 1);
    std::vector<int> map(static_cast<size_t>(f.mesh.loop.num), 0);
    for (auto _ : state) {
        srfitSegmentMultiRegion(f.mesh, f.noFlags.data(), f.normals.data(), m, flags.data(),
                                proxy.data(), map.data());
        benchmark::DoNotOptimize(map.data());
    }
    // The free bytes and the flood queue, sized for two entries per edge.
    setMemory(state, f.mesh.loop.num + 2.0 * f.mesh.edge.num * 16);
    state.counters["polygons"] = f.mesh.loop.num - 1;
}
BENCHMARK(BM_SegmentMultiRegion)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_NearFragmentMap(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("no mesh");
    const int m = static_cast<int>(state.range(0));
    const std::vector<int> map = fragmentMap(f, m);
    const std::vector<unsigned char> flags(static_cast<size_t>(m) + 1, 1);
    const size_t rl = static_cast<size_t>(m) + 1;
    std::vector<unsigned char> bits((rl * rl + 7) / 8);
    int rowlen = 0;
    for (auto _ : state) {
        srfitNearFragmentMap(f.mesh, m, flags.data(), map.data(), &rowlen, bits.data());
        benchmark::DoNotOptimize(bits.data());
    }
    state.counters["matrix_MB"] = bits.size() / (1024.0 * 1024.0);
    setMemory(state, 0);
}
BENCHMARK(BM_NearFragmentMap)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The neighbour lists of every fragment: one pass over each row.
void BM_RefNearFragmentAll(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("no mesh");
    const int m = static_cast<int>(state.range(0));
    const std::vector<int> map = fragmentMap(f, m);
    const std::vector<unsigned char> flags(static_cast<size_t>(m) + 1, 1);
    const size_t rl = static_cast<size_t>(m) + 1;
    std::vector<unsigned char> bits((rl * rl + 7) / 8);
    int rowlen = 0;
    srfitNearFragmentMap(f.mesh, m, flags.data(), map.data(), &rowlen, bits.data());
    std::vector<int> list(rl);
    long long total = 0;
    for (auto _ : state) {
        total = 0;
        for (int k = 1; k <= m; k++) {
            int count = 0;
            srfitRefNearFragment(k, rowlen, bits.data(), &count, list.data());
            total += count;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["mean_neighbours"] = static_cast<double>(total) / m;
    state.counters["matrix_MB"] = bits.size() / (1024.0 * 1024.0);
}
BENCHMARK(BM_RefNearFragmentAll)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ChkRegionMap(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("no mesh");
    const int m = static_cast<int>(state.range(0));
    const std::vector<int> map = fragmentMap(f, m);
    const std::vector<unsigned char> flags(static_cast<size_t>(m) + 1, 1);
    std::vector<unsigned char> bad(static_cast<size_t>(m) + 1);
    int count = 0;
    for (auto _ : state) {
        srfitChkRegionMap(f.mesh, m, flags.data(), map.data(), &count, bad.data());
        benchmark::DoNotOptimize(bad.data());
    }
    // The group copy of the map, the polygon set and the shared flood scratch.
    setMemory(state, 4.0 * f.mesh.loop.num * 6 + 8.0 * m);
    state.counters["disconnected"] = count;
}
BENCHMARK(BM_ChkRegionMap)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TraceSharpEdges(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("no mesh");
    std::vector<unsigned char> sharp(static_cast<size_t>(f.mesh.edge.num));
    for (auto _ : state) {
        srfitTraceSharpEdges(f.mesh, 30.0, sharp.data());
        benchmark::DoNotOptimize(sharp.data());
    }
    int n = 0;
    for (unsigned char b : sharp) n += b;
    state.counters["sharp_edges"] = n;
    // Block map, flags and fronts, the polygon set and the check of the blocks.
    setMemory(state, f.mesh.loop.num * (4.0 + 1 + 8 + 12 + 28));
}
BENCHMARK(BM_TraceSharpEdges)->Unit(benchmark::kMillisecond);

void BM_InitRegion(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("no mesh");
    PolygonProp prop{};
    prop.normal = f.normals;
    const int nloop = f.mesh.loop.num;
    std::vector<unsigned char> flags(static_cast<size_t>(nloop));
    std::vector<int> map(static_cast<size_t>(nloop));
    int nfrag = 0;
    const double c = 0.984807753, t = 0.030384294;  // 10 degrees
    for (auto _ : state) {
        std::fill(map.begin(), map.end(), 0);
        srfitInitRegion(f.mesh, prop, f.noFlags.data(), c, 8, t, 1, nloop, &nfrag, flags.data(),
                        map.data());
        benchmark::DoNotOptimize(map.data());
    }
    state.counters["fragments"] = nfrag;
    setMemory(state, nloop * 13.0);
}
BENCHMARK(BM_InitRegion)->Unit(benchmark::kMillisecond);

}  // namespace
