#include "segment/initfrag.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <vector>

#include "runtime/progress.h"
#include "runtime/trace.h"
#include "segment/flatpatch.h"
#include "segment/minifrag.h"
#include "segment/seedflood.h"

static constexpr int kTraceInit = 29124;

// Cosine limit between neighbouring patch polygons, and the quantile rate of the mini-fragment
// removal.
static constexpr double kPatchCosine = 0.8660254;
static constexpr double kMiniRate = 0.9;

namespace {

// The state that both routines share: inputs, outputs and the running fragment count.
struct InitRun {
    const MeshData& mesh;
    const PolygonProp& prop;
    const unsigned char* eflags;
    int minsize;
    int maxfrag;
    unsigned char* fflags;
    int* map;
    int count = 0;

    bool atLimit() const { return count >= maxfrag - 2; }
    int nloop() const { return mesh.loop.num; }
    const std::array<float, 3>* normals() const { return prop.normal.data(); }
};

}  // namespace

// Blank polygons: loops 1..n-1 without a fragment.
static int countBlank(const InitRun& run) {
    int blank = 0;
    for (int l = 1; l < run.nloop(); l++)
        if (run.map[l] == 0) blank++;
    return blank;
}

static void traceBlank(const char* label, int blank, int n) {
    traceInt(label, blank);
    traceReal("blankrate=", n > 0 ? static_cast<double>(blank) / n : 0.0);
}

// Gives the listed loops the next fragment number and sets its flag.
static void newFragment(InitRun* run, int size, const int* members) {
    run->count++;
    for (int i = 0; i < size; i++) run->map[members[i]] = run->count;
    run->fflags[run->count] = 1;
}

// Flat-patch seeding in the interleaved seed order. Returns 0, or 1 when the fragment count
// reaches maxfrag - 2 before a seed position.
static int seedPatches(InitRun* run, double angle) {
    const MeshData& mesh = run->mesh;
    const int n = run->nloop();
    const double half = 0.5 * angle * std::numbers::pi / 180.0;
    const double t = (2.0 * std::sin(half)) * (2.0 * std::sin(half));
    const int stride = std::max(1, std::min(run->minsize, n / 500000 + 1));
    std::vector<int> order(static_cast<size_t>(n), 0), members(static_cast<size_t>(n), 0);
    srfitCalcSeedOrder(n, order.data());
    FlatPatchMarks marks;  // shared by the growths of every seed
    srfitAlcFlatPatchMarks(n, &marks);
    int taken = 0, visited = 0, delcnt = 0, lpnum = 0;
    bool made = false;
    for (int j = 0; j < n; j += stride) {
        if (run->atLimit()) return 1;
        visited++;
        const int s = order[j];
        if (s == 0 || run->map[s] != 0) continue;
        int nmember = 0;
        double centre[3], normal[3], nearest[3];
        if (srfitInitFlatProxy(mesh, run->normals(), run->map, s, t, kPatchCosine, n, &nmember,
                               members.data(), centre, normal, nearest, &marks) != 0)
            continue;
        if (srfitCalcRegionNorm(mesh, nmember, members.data(), normal) != 0) continue;
        if (srfitDefSingleRegionCond(mesh, run->eflags, run->normals(), run->map, t, normal, n,
                                     &nmember, members.data(), &marks) != 0)
            continue;
        if (nmember < run->minsize) {
            delcnt++;
            continue;
        }
        lpnum = taken;
        made = true;
        for (int i = 0; i < nmember; i++)
            if (members[i] > 0 && run->map[members[i]] == 0) taken++;
        newFragment(run, nmember, members.data());
    }
    traceInt("ic=", stride * visited);
    traceInt("numlp=", n);
    traceInt("lpnum=", made ? lpnum : 0);
    traceInt("numblk=", made ? n - lpnum : 0);
    traceInt("delcnt=", delcnt);
    return 0;
}

// Marks the blank polygons in mask; returns the highest-numbered one (0 when none).
static int markBlank(const InitRun& run, std::vector<unsigned char>* mask) {
    mask->assign(static_cast<size_t>(run.nloop()), 0);
    int top = 0;
    for (int l = 1; l < run.nloop(); l++) {
        if (run.map[l] != 0) continue;
        (*mask)[l] = 1;
        top = l;
    }
    return top;
}

// Grows the blocks of the blank mask from the highest-numbered masked polygon down, at most
// `times` blocks; a block of at least `least` polygons becomes a fragment and its size is logged
// under `label`. Returns 0; 2 when the fragment count reaches maxfrag - 2 before a block; the
// status of a failing block growth.
static int fillBlocks(InitRun* run, int times, int least, const char* label) {
    std::vector<unsigned char> mask;
    int top = markBlank(*run, &mask);
    std::vector<int> members(static_cast<size_t>(run->nloop()), 0);
    for (int g = 0; g < times; g++) {
        while (top > 0 && mask[top] == 0) top--;
        if (top == 0) break;
        if (run->atLimit()) return 2;
        int size = 0;
        const int status = srfitRegionGrowOneBlock(run->mesh, run->eflags, top, run->map,
                                                   mask.data(), &size, members.data());
        if (status != 0) return status;
        if (size >= least) {
            newFragment(run, size, members.data());
            traceInt(label, size);
        }
    }
    return 0;
}

// One proxy iteration: normals and seeds of the live fragments, the error metric and the flood.
static int proxyIteration(InitRun* run, std::vector<FragmentProxy>* proxy) {
    const MeshData& mesh = run->mesh;
    const int m = static_cast<int>(proxy->size()) - 1;
    // The map does not change while the proxies are made: one pass lists every fragment's loops.
    FragmentLoops index;
    srfitIndexFragmentLoops(mesh, run->map, m, &index);
    for (int k = 1; k <= m; k++) {
        if (run->fflags[k] == 0) continue;
        double centre[3];
        LocalAxis axis{};
        FragmentProxy& p = (*proxy)[k];
        const int n = index.start[k + 1] - index.start[k];
        const int* loops = index.loops.data() + index.start[k];
        if (srfitCalcLoopListAxis1(mesh, n, loops, centre, &axis) != 0) {
            run->fflags[k] = 0;
            continue;
        }
        std::memcpy(p.normal, axis.axis2, sizeof(p.normal));
        if (srfitFindLoopListSeed(mesh, run->normals(), n, loops, p.normal, &p.seed) != 0)
            run->fflags[k] = 0;
    }
    double error = 0.0;
    int status = srfitCalcErrorMetric21(mesh, run->normals(), m, run->fflags, run->map,
                                        proxy->data(), &error);
    if (status != 0) return status;
    traceReal("errormetric=", error);
    status = srfitSegmentMultiRegion(mesh, run->eflags, run->normals(), m, run->fflags,
                                     proxy->data(), run->map);
    if (status != 0) return status;
    traceBlank("blank_init=", countBlank(*run), run->nloop());
    return 0;
}

// Clears the outputs of both routines.
static void clearOutputs(const MeshData& mesh, int maxfrag, unsigned char* fflags, int* map) {
    if (maxfrag > 0) std::memset(fflags, 0, static_cast<size_t>(maxfrag));
    if (mesh.loop.num > 0) std::memset(map, 0, sizeof(int) * static_cast<size_t>(mesh.loop.num));
}

// Ends a routine with status: writes the fragment count and reports a failure.
static int finish(const InitRun& run, int status, int* nfrag) {
    *nfrag = run.count;
    if (status != 0) traceError(kTraceInit, status);
    return status;
}

int superGenInitOptmzFragment(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* eflags, int minsize, double angle, int maxfrag,
                              int* nfrag, unsigned char* fflags, int* map) {
    TraceFrame trace(kTraceInit, "superGenInitOptmzFragment");
    progressWriteStep(7, "superGenInitOptmzFragment", 1);
    clearOutputs(mesh, maxfrag, fflags, map);
    InitRun run{mesh, prop, eflags, minsize, maxfrag, fflags, map};
    const int n = mesh.loop.num;
    int status = seedPatches(&run, angle);
    if (status != 0) return finish(run, status, nfrag);
    traceInt("mennum_1=", run.count);
    progressWriteStep(9, "superGenInitOptmzFragment", 2);
    const int blank = countBlank(run);
    traceBlank("numblank_init=", blank, n);
    if (blank == 0) return finish(run, 0, nfrag);

    status = fillBlocks(&run, blank, minsize, "numexlp_1=");
    if (status != 0) return finish(run, status, nfrag);
    traceInt("mennum_2=", run.count);
    progressWriteStep(10, "superGenInitOptmzFragment", 3);

    std::vector<FragmentProxy> proxy(static_cast<size_t>(run.count) + 1, FragmentProxy{});
    for (int iter = 0; iter < 2; iter++) {
        if (iter == 1) {
            status = srfitDelMiniFragment(mesh, prop, eflags, prop.normal.data(), minsize,
                                          kMiniRate, run.count, fflags, map);
            if (status != 0) return finish(run, status, nfrag);
        }
        status = proxyIteration(&run, &proxy);
        if (status != 0) return finish(run, status, nfrag);
    }
    const int left = countBlank(run);
    traceInt("blank_kmeans=", left);
    if (left == 0) return finish(run, 0, nfrag);

    status = fillBlocks(&run, left, 0, "numexlp_2=");
    if (status != 0) return finish(run, status, nfrag);
    traceInt("numblock=", run.count);
    return finish(run, 0, nfrag);
}

int superGenInitFragment(const MeshData& mesh, const PolygonProp& prop, const unsigned char* eflags,
                         int minsize, double angle, int maxfrag, int* nfrag, unsigned char* fflags,
                         int* map) {
    TraceFrame trace(kTraceInit, "superGenInitFragment");
    clearOutputs(mesh, maxfrag, fflags, map);
    InitRun run{mesh, prop, eflags, minsize, maxfrag, fflags, map};
    const int n = mesh.loop.num;
    int status = seedPatches(&run, angle);
    if (status != 0) return finish(run, status, nfrag);
    traceBlank("blank_init=", countBlank(run), n);

    std::vector<FragmentProxy> proxy(static_cast<size_t>(run.count) + 1, FragmentProxy{});
    status = proxyIteration(&run, &proxy);
    if (status != 0) return finish(run, status, nfrag);
    int left = countBlank(run);
    traceInt("blank_kmeans=", left);
    const int times = left;
    int top = n - 1;
    for (int g = 0; g < times && left > 0; g++) {
        if (run.atLimit()) return finish(run, 2, nfrag);
        while (top > 0 && map[top] != 0) top--;
        status = srfitRegionGrowOneRegion(mesh, eflags, top, &run.count, fflags, map);
        if (status != 0) return finish(run, status, nfrag);
        left = countBlank(run);
        traceInt("blank_kmeans=", left);
    }
    return finish(run, 0, nfrag);
}
