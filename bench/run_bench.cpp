// The whole program on the realistic test meshes: the Release `quillon` runs as a child process in
// a fresh temporary folder with a parameter file that names the mesh by its absolute path and asks
// for the STEP file, once per mesh. Counters:
//   seconds  wall time of the child;
//   MB       peak resident size of the child (ru_maxrss from wait4);
//   status   exit status of the child (-1 when it did not exit normally);
//   faces    faces written, the count of "ADVANCED_FACE(" in the STEP file;
//   class    STEP class of the result, by its representation: 6 solid B-reps, 4 shell-based
//            surface models of shells, 2 one surface model per face; 0 without a STEP file.
//
// The meshes are looked for in the bench mesh folder (build/bench/meshes, filled by `make bench`);
// when a mesh is absent its benchmark is skipped with a message.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/shared_meshes.h"

namespace {

const char* const kMeshes[] = {"box_fillet_20k_bin.stl", "cyl_hemi_20k_bin.stl",
                               "torus_20k_bin.stl", "plate_20k_bin.stl", "plate_200k_bin.stl"};

void BM_Run(benchmark::State& state) {
    const char* mesh = kMeshes[state.range(0)];
    state.SetLabel(mesh);
    const std::filesystem::path folder = benchMeshFolder();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::exists(folder / mesh, ec)) {
        state.SkipWithError(
            (std::string("no mesh ") + mesh + ": not in the bench mesh folder (run make bench)")
                .c_str());
        return;
    }
    const std::string meshPath = std::filesystem::absolute(folder / mesh, ec).string();
    char tmpl[] = "/tmp/quillon_run_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::string dir = tmpl;
    const std::string params = dir + "/run.txt";
    {
        std::ofstream p(params);
        p << "pathname=" << dir << "\nfilename=" << meshPath << "\nout.stepfile=1\n";
        if (!p) {
            state.SkipWithError("cannot write the parameter file");
            std::filesystem::remove_all(dir, ec);
            return;
        }
    }
    BenchChild r;
    for (auto _ : state) r = benchRunChild(dir, {QUILLON_BINARY, params}, dir + "/run.out");

    const BenchStep step = benchReadStep(dir + "/quillon.step");
    state.counters["seconds"] = r.seconds;
    state.counters["MB"] = r.peakMB;
    state.counters["status"] = r.status;
    state.counters["faces"] = static_cast<double>(step.faces);
    state.counters["class"] = step.stepClass;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(BM_Run)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
