// The whole mesh generator against its floor, as two processes on the same 1M-facet binary STL
// torus (ring radius 40, tube radius 12, 1000 x 500 quads): `mesh_build`, the run's first stage
// on its own (reading and the mesh generator at the default keys, bench/mesh_build.cpp), and
// `floor_mesh`, which reads the file, welds with a tolerance grid and numbers the edges
// (bench/floor_mesh.cpp, no project code). Each runs five times, alternating; the medians of
// wall time and peak resident size give the two ratios mesh build / floor. Targets: time within
// 1.3x, peak memory within 2x of the floor.
//
// Usage: bench_floor [runs]
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "bench/child_process.h"

namespace {

// Writes the torus as a binary STL of 2 nu nv facets.
bool writeTorus(const std::string& path, int nu, int nv) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    char header[80] = "torus";
    std::fwrite(header, 1, 80, f);
    const uint32_t n = 2u * static_cast<uint32_t>(nu) * static_cast<uint32_t>(nv);
    std::fwrite(&n, 4, 1, f);
    auto at = [&](int i, int j, float* p) {
        const double u = 2 * std::numbers::pi * (i % nu) / nu;
        const double v = 2 * std::numbers::pi * (j % nv) / nv;
        p[0] = static_cast<float>((40 + 12 * std::cos(v)) * std::cos(u));
        p[1] = static_cast<float>((40 + 12 * std::cos(v)) * std::sin(u));
        p[2] = static_cast<float>(12 * std::sin(v));
    };
    unsigned char rec[50] = {};
    auto facet = [&](int i0, int j0, int i1, int j1, int i2, int j2) {
        float c[12] = {};
        at(i0, j0, c + 3), at(i1, j1, c + 6), at(i2, j2, c + 9);
        std::memcpy(rec, c, 48);
        std::fwrite(rec, 50, 1, f);
    };
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            facet(i, j, i + 1, j, i + 1, j + 1);
            facet(i, j, i + 1, j + 1, i, j + 1);
        }
    return std::fclose(f) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char tmpl[] = "/tmp/quillon_floor_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    const std::string dir = tmpl;
    const std::string stl = dir + "/torus.stl";
    if (!writeTorus(stl, 1000, 500)) return 1;

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::vector<double> floorS, floorMB, buildS, buildMB;
    int failed = 0;
    for (int i = 0; i < runs; i++) {
        BenchChild f = benchRunChild(dir, {FLOOR_BINARY, stl}, dir + "/floor.out");
        BenchChild q = benchRunChild(dir, {MESH_BUILD_BINARY, stl}, dir + "/build.out");
        if (f.status != 0 || q.status != 0) failed = 1;
        floorS.push_back(f.seconds), floorMB.push_back(f.peakMB);
        buildS.push_back(q.seconds), buildMB.push_back(q.peakMB);
    }
    double after[3] = {0, 0, 0};
    getloadavg(after, 3);
    const double fs = median(floorS), fm = median(floorMB);
    const double qs = median(buildS), qm = median(buildMB);
    std::printf("1M-facet torus, medians of %d runs (load average %.2f before, %.2f after)\n", runs,
                load[0], after[0]);
    std::printf("  floor      %.3f s  %.1f MB\n", fs, fm);
    std::printf("  mesh build %.3f s  %.1f MB\n", qs, qm);
    std::printf("  mesh build / floor: time %.2f (target <= 1.3), peak memory %.2f (target <= 2)\n",
                qs / fs, qm / fm);
    std::remove(stl.c_str());
    const char* others[] = {"/floor.out", "/build.out"};
    for (const char* o : others) std::remove((dir + o).c_str());
    rmdir(dir.c_str());
    if (failed) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    return 0;
}
