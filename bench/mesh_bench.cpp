// Reading, welding and building a mesh of a million facets, each step set against a plain
// baseline measured in the same run:
//   reading   <= 3 x a plain fread of the same file,
//   welding   <= 5 x an exact-bit hash weld of the same soup,
//   the built mesh holds <= 300 bytes per facet.
// A missed target marks the benchmark as failed. Two inputs: a torus (a solid part) and a flat
// plate (zero box volume: the weld grid must not grow with the plate's area).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "mesh/build.h"
#include "mesh/mesh.h"
#include "mesh/weld.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of `runs` timings of f.
template <class F>
double bestOf(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; i++) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, secondsSince(t0));
    }
    return best;
}

// A structured grid of nu x nv quads, two facets each, mapped through `at`, in row order as
// a tessellator writes them.
template <class At>
std::vector<float> gridSoup(int nu, int nv, bool wrapU, bool wrapV, At&& at) {
    std::vector<float> c;
    c.reserve(static_cast<size_t>(nu) * nv * 18);
    auto push = [&](int i, int j) {
        if (wrapU) i %= nu;
        if (wrapV) j %= nv;
        auto p = at(i, j);
        c.insert(c.end(), {p[0], p[1], p[2]});
    };
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            push(i, j), push(i + 1, j), push(i + 1, j + 1);
            push(i, j), push(i + 1, j + 1), push(i, j + 1);
        }
    return c;
}

std::vector<float> torus() {
    const int nu = 1000, nv = 500;  // 1,000,000 facets
    return gridSoup(nu, nv, true, true, [&](int i, int j) {
        double u = 2 * std::numbers::pi * i / nu, v = 2 * std::numbers::pi * j / nv;
        double r = 40 + 12 * std::cos(v);
        return std::array<float, 3>{static_cast<float>(r * std::cos(u)),
                                    static_cast<float>(r * std::sin(u)),
                                    static_cast<float>(12 * std::sin(v))};
    });
}

std::vector<float> plate() {
    const int nu = 1000, nv = 500;  // a 1000 x 500 plate of 1,000,000 facets, all at z = 0
    return gridSoup(nu, nv, false, false, [&](int i, int j) {
        return std::array<float, 3>{static_cast<float>(i), static_cast<float>(j), 0.0f};
    });
}

bool writeBinaryStl(const std::string& path, const std::vector<float>& corners) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    char header[80] = "benchmark part";
    uint32_t n = static_cast<uint32_t>(corners.size() / 9);
    bool ok = std::fwrite(header, 1, 80, f) == 80 && std::fwrite(&n, 4, 1, f) == 1;
    for (uint32_t i = 0; i < n && ok; i++) {
        float rec[12] = {0, 0, 1};
        std::memcpy(rec + 3, &corners[9 * static_cast<size_t>(i)], 36);
        uint16_t attr = 0;
        ok = std::fwrite(rec, 4, 12, f) == 12 && std::fwrite(&attr, 2, 1, f) == 1;
    }
    return std::fclose(f) == 0 && ok;
}

// The baseline reading: the whole file in one fread into a fresh buffer, as the reader fills a
// fresh soup (fresh memory costs its page faults in both).
size_t plainRead(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    size_t n = std::filesystem::file_size(path);
    std::unique_ptr<char[]> buf = std::make_unique_for_overwrite<char[]>(n);
    size_t got = std::fread(buf.get(), 1, n, f);
    std::fclose(f);
    benchmark::DoNotOptimize(buf.get());
    return got;
}

// The baseline weld: corners with bit-identical coordinates become one vertex, through an
// open-addressing hash table over the coordinate bits.
uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 33);
}

int hashWeld(int nf, const double* facets, int* vnum, double* vrtx) {
    int64_t nc = 3 * static_cast<int64_t>(nf);
    size_t cap = 1;
    while (cap < static_cast<size_t>(2 * nc)) cap <<= 1;
    std::vector<int> slot(cap, -1);
    int nv = 0;
    for (int64_t i = 0; i < nc; i++) {
        const double* p = facets + 3 * i;
        uint64_t b[3];
        std::memcpy(b, p, sizeof b);
        size_t s = mix(b[0] ^ mix(b[1] ^ mix(b[2]))) & (cap - 1);
        for (;; s = (s + 1) & (cap - 1)) {
            int v = slot[s];
            if (v < 0) {
                slot[s] = nv;
                std::memcpy(vrtx + 3 * static_cast<int64_t>(nv), p, 3 * sizeof(double));
                vnum[i] = nv++;
                break;
            }
            if (std::memcmp(vrtx + 3 * static_cast<int64_t>(v), p, 3 * sizeof(double)) == 0) {
                vnum[i] = v;
                break;
            }
        }
    }
    return nv;
}

// The weld tolerance of the double build: max(1e-10, 0.01 * shortest facet edge).
double weldTolerance(int nf, const double* f) {
    double shortest = 1e100;
    for (int64_t i = 0; i < nf; i++)
        for (int k = 0; k < 3; k++) {
            const double* a = f + 9 * i + 3 * k;
            const double* b = f + 9 * i + 3 * ((k + 1) % 3);
            double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
            double s = dx * dx + dy * dy + dz * dz;
            shortest = std::min(shortest, s > 1e-100 ? std::sqrt(s) : 0.0);
        }
    return std::max(1e-10, 0.01 * shortest);
}

size_t meshBytes(const MeshData& m) {
    return m.loop.list.capacity() * sizeof(MeshLoop) + m.edge.list.capacity() * sizeof(MeshEdge) +
           m.vrtx.list.capacity() * sizeof(MeshVrtx) + m.tab.capacity() * sizeof(int) +
           m.bound.list.capacity() * sizeof(int) + sizeof(MeshData);
}

void runPipeline(benchmark::State& state, const std::vector<float>& corners, const char* name) {
    std::string path =
        (std::filesystem::temp_directory_path() / (std::string("quillon_bench_") + name + ".stl"))
            .string();
    if (!writeBinaryStl(path, corners)) {
        state.SkipWithError("cannot write the benchmark STL file");
        return;
    }
    for (auto _ : state) {
        double freadTime = bestOf(3, [&] { benchmark::DoNotOptimize(plainRead(path)); });
        FacetSoup soup;
        int status = 0;
        double readTime =
            bestOf(3, [&] { status = zmainReadFacetSoup(path.c_str(), "binary", 2, &soup); });
        if (status != 0) {
            state.SkipWithError("reading failed");
            break;
        }
        int nf = soup.n;
        std::vector<int> vnum(3 * static_cast<size_t>(nf));
        std::vector<double> vrtx(9 * static_cast<size_t>(nf));
        int hashCount = 0, weldCount = 0;
        double hashTime = bestOf(
            3, [&] { hashCount = hashWeld(nf, soup.facets.data(), vnum.data(), vrtx.data()); });
        double t = weldTolerance(nf, soup.facets.data());
        double weldTime = bestOf(3, [&] {
            status =
                pntsWeldPoints(nf, soup.facets.data(), t, vnum.data(), &weldCount, vrtx.data());
        });
        if (status != 0 || weldCount != hashCount) {
            state.SkipWithError("the weld disagrees with the exact-bit weld");
            break;
        }
        MeshData mesh;
        auto t0 = std::chrono::steady_clock::now();
        status = mesh3GenMeshData(nf, soup.facets.data(), &mesh);
        double buildTime = secondsSince(t0);
        if (status != 0) {
            state.SkipWithError("the mesh build failed");
            break;
        }
        double bytesPerFacet = static_cast<double>(meshBytes(mesh)) / nf;
        state.counters["facets"] = nf;
        state.counters["fread_s"] = freadTime;
        state.counters["read_s"] = readTime;
        state.counters["read_x_fread"] = readTime / freadTime;
        state.counters["hashweld_s"] = hashTime;
        state.counters["weld_s"] = weldTime;
        state.counters["weld_x_hash"] = weldTime / hashTime;
        state.counters["gen_mesh_s"] = buildTime;
        state.counters["mesh_B_per_facet"] = bytesPerFacet;
        std::printf(
            "%s: read %.3fs = %.2f x fread (target <= 3); weld %.3fs = %.2f x hash weld "
            "(target <= 5); full build %.3fs; mesh %.1f bytes per facet (target <= 300)\n",
            name, readTime, readTime / freadTime, weldTime, weldTime / hashTime, buildTime,
            bytesPerFacet);
        if (readTime > 3 * freadTime || weldTime > 5 * hashTime || bytesPerFacet > 300)
            state.SkipWithError("a performance target is missed");
        mesh3FreMeshData(&mesh);
    }
    std::filesystem::remove(path);
}

void BM_TorusReadWeldBuild(benchmark::State& state) {
    runPipeline(state, torus(), "torus");
}
void BM_FlatPlateReadWeldBuild(benchmark::State& state) {
    runPipeline(state, plate(), "plate");
}

}  // namespace

BENCHMARK(BM_TorusReadWeldBuild)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FlatPlateReadWeldBuild)->Unit(benchmark::kMillisecond)->Iterations(1);
