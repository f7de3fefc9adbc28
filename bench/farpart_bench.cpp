// The whole program on two parts far from the millimetre scale it expects, both made in code
// from the 2k box with a fillet (box_fillet_2k_bin.stl in the bench mesh folder):
//   x1000  every vertex coordinate times 1000 (a 40 m part: long edges, many segments);
//   moved  three vertices (the 101st, 401st and 701st distinct corner in file order) moved by
//          1e4 mm along z, with every corner at them (a part with far-flung spikes).
// Each is written as a binary STL into a fresh temporary folder and the Release `quillon` runs on
// it as a child process with the default keys and the STEP file asked for, as bench_run does.
// Counters: seconds (wall time of the child), MB (its peak resident size), status (its exit
// status; -1 when it did not exit normally) and faces (the count of "ADVANCED_FACE(" in the STEP
// file). When the source mesh is absent the benchmarks are skipped with a message.
// BM_StrayPiece runs the 20k plate alone and with a small piece far away the same way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/child_process.h"
#include "bench/shared_meshes.h"

namespace {

const char* const kSource = "box_fillet_2k_bin.stl";
constexpr double kScale = 1000.0;
constexpr double kMove = 1.0e4;
const int kMovedCorners[] = {100, 400, 700};  // indices among the distinct corners

// A binary STL: the 80-byte header and count, and 50 bytes per facet (normal, three corners as
// 32-bit floats, attribute).
struct Stl {
    std::string bytes;
    uint32_t facets = 0;
};

bool readStl(const std::filesystem::path& path, Stl* stl) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    stl->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (stl->bytes.size() < 84) return false;
    std::memcpy(&stl->facets, stl->bytes.data() + 80, 4);
    return stl->bytes.size() >= 84 + 50 * static_cast<size_t>(stl->facets);
}

// Coordinate k (0..11: normal, then the corners) of facet i.
float coord(const Stl& stl, uint32_t i, int k) {
    float v = 0.0f;
    std::memcpy(&v, stl.bytes.data() + 84 + 50 * static_cast<size_t>(i) + 4 * k, 4);
    return v;
}

void setCoord(Stl* stl, uint32_t i, int k, float v) {
    std::memcpy(stl->bytes.data() + 84 + 50 * static_cast<size_t>(i) + 4 * k, &v, 4);
}

// Every corner coordinate times the factor (in double, stored back as float); normals kept.
void scaleCorners(Stl* stl, double factor) {
    for (uint32_t i = 0; i < stl->facets; i++)
        for (int k = 3; k < 12; k++)
            setCoord(stl, i, k,
                     static_cast<float>(static_cast<double>(coord(*stl, i, k)) * factor));
}

// Moves the chosen distinct corners (numbered by first appearance, facet by facet, corner by
// corner; corners equal in value are one) by dz, every facet corner at them.
void moveCorners(Stl* stl, const int* picks, int npick, double dz) {
    using Key = std::tuple<float, float, float>;
    auto at = [&](uint32_t i, int c) {
        return Key(coord(*stl, i, 3 + 3 * c), coord(*stl, i, 4 + 3 * c), coord(*stl, i, 5 + 3 * c));
    };
    std::map<Key, int> number;
    for (uint32_t i = 0; i < stl->facets; i++)
        for (int c = 0; c < 3; c++) number.emplace(at(i, c), static_cast<int>(number.size()));
    const std::set<int> chosen(picks, picks + npick);
    for (uint32_t i = 0; i < stl->facets; i++)
        for (int c = 0; c < 3; c++)
            if (chosen.count(number.at(at(i, c))) != 0)
                setCoord(stl, i, 5 + 3 * c,
                         static_cast<float>(static_cast<double>(coord(*stl, i, 5 + 3 * c)) + dz));
}

// Appends a regular tetrahedron of edge `edge` (4 facets, outward) whose centre lies `away` mm
// from the largest corner of the mesh's bounding box along the box's diagonal (1, 1, 1).
void addStrayTetrahedron(Stl* stl, double away, double edge) {
    float top[3] = {coord(*stl, 0, 3), coord(*stl, 0, 4), coord(*stl, 0, 5)};
    for (uint32_t i = 0; i < stl->facets; i++)
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++) top[k] = std::max(top[k], coord(*stl, i, 3 + 3 * c + k));
    const double h = edge / (2.0 * std::sqrt(2.0));  // the corners at (+-h, +-h, +-h)
    double centre[3];
    for (int k = 0; k < 3; k++) centre[k] = top[k] + away / std::sqrt(3.0);
    const double corner[4][3] = {{h, h, h}, {h, -h, -h}, {-h, h, -h}, {-h, -h, h}};
    const int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    for (const auto& f : faces) {
        unsigned char rec[50] = {};
        float c[12] = {};
        for (int v = 0; v < 3; v++)
            for (int k = 0; k < 3; k++)
                c[3 + 3 * v + k] = static_cast<float>(centre[k] + corner[f[v]][k]);
        std::memcpy(rec, c, 48);
        stl->bytes.append(reinterpret_cast<const char*>(rec), 50);
        stl->facets++;
    }
    std::memcpy(stl->bytes.data() + 80, &stl->facets, 4);
}

// Makes the part by `make` from the source mesh in a temporary folder and runs the program on it
// once per iteration; returns the last run (status -2 when the benchmark was skipped).
template <class Make>
BenchChild runMadePart(benchmark::State& state, const char* mesh, Make make) {
    BenchChild r;
    r.status = -2;
    const std::filesystem::path source = benchMeshPath(mesh);
    Stl stl;
    if (source.empty() || !readStl(source, &stl)) {
        state.SkipWithError(
            (std::string("no mesh ") + mesh + ": not in the bench mesh folder (run make bench)")
                .c_str());
        return r;
    }
    make(&stl);
    char tmpl[] = "/tmp/quillon_far_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        state.SkipWithError("cannot make a temporary folder");
        return r;
    }
    const std::string dir = tmpl;
    std::error_code ec;
    {
        std::ofstream m(dir + "/mesh.stl", std::ios::binary);
        m.write(stl.bytes.data(), static_cast<std::streamsize>(stl.bytes.size()));
        std::ofstream p(dir + "/run.txt");
        p << "pathname=" << dir << "\nfilename=mesh.stl\nfiletype=binary\nout.stepfile=1\n";
        if (!m || !p) {
            state.SkipWithError("cannot write the mesh or the parameter file");
            std::filesystem::remove_all(dir, ec);
            return r;
        }
    }
    for (auto _ : state)
        r = benchRunChild(dir, {QUILLON_BINARY, dir + "/run.txt"}, dir + "/run.out");
    state.counters["faces"] = static_cast<double>(benchReadStep(dir + "/quillon.step").faces);
    std::filesystem::remove_all(dir, ec);
    return r;
}

template <class Make>
void runPart(benchmark::State& state, const char* label, Make make) {
    state.SetLabel(label);
    const BenchChild r = runMadePart(state, kSource, make);
    if (r.status == -2) return;
    state.counters["seconds"] = r.seconds;
    state.counters["MB"] = r.peakMB;
    state.counters["status"] = r.status;
}

void BM_FarPartScaled(benchmark::State& state) {
    runPart(state, "box_fillet_2k x1000", [](Stl* stl) { scaleCorners(stl, kScale); });
}

void BM_FarPartMoved(benchmark::State& state) {
    runPart(state, "box_fillet_2k moved", [](Stl* stl) {
        moveCorners(stl, kMovedCorners, static_cast<int>(std::size(kMovedCorners)), kMove);
    });
}

// The 20k plate alone (argument 0) and with a 5 mm tetrahedron 2 m away along the diagonal
// (argument 1): the stray piece's empty space must not slow the run down (target: within 1.3 x
// the plate alone).
void BM_StrayPiece(benchmark::State& state) {
    const bool stray = state.range(0) != 0;
    state.SetLabel(stray ? "plate_20k and a tetrahedron 2 m away" : "plate_20k alone");
    const BenchChild r = runMadePart(state, "plate_20k_bin.stl", [stray](Stl* stl) {
        if (stray) addStrayTetrahedron(stl, 2000.0, 5.0);
    });
    if (r.status == -2) return;
    state.counters["seconds"] = r.seconds;
    state.counters["MB"] = r.peakMB;
    state.counters["status"] = r.status;
}

}  // namespace

BENCHMARK(BM_StrayPiece)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FarPartScaled)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FarPartMoved)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
