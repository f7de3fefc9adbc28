/*
 * Chains the fragment stages of other modules into generators that all write the caller's count,
 * fragment flags and fragment map. The optimised and simplified paths first build blocks in
 * private tables, then only the detail step writes the caller's outputs and the fine step cleans
 * them. The plain path makes initial fragments and only logs their normal statistics. The quick
 * path seeds flat patches, then repeats mini-fragment removal, proxy fitting, an error metric and
 * a multi-source flood. Every failing step goes through fail, which traces the status and returns
 * it unchanged.
 */
#include "segment/fraggen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <vector>

#include "mesh/sharpedge.h"
#include "mesh/simplify.h"
#include "numerics/polyset.h"
#include "numerics/vector.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "segment/detailfrag.h"
#include "segment/flatpatch.h"
#include "segment/initfrag.h"
#include "segment/minifrag.h"
#include "segment/seedflood.h"

// kTraceGen frames the optimised, simplified, quick and fine generators; kTracePlain frames only
// superGenFragment.
static constexpr int kTraceGen = 29104;
static constexpr int kTracePlain = 29124;

// Quantile rate of the fine step's mini-fragment removal.
static constexpr double kFineRate = 0.9;

// Logs the status under the generator's trace id and passes it through, so each failing step ends
// its caller in one return.
static int fail(int id, int status) {
    traceError(id, status);
    return status;
}

// The head lines of the optimised generators.
static void traceSizes(int maxfrag, const GenParam& gen) {
    traceInt("maxfrag=", maxfrag);
    traceInt("gennum=", gen.minpoly);
    traceReal("genang=", gen.genang);
}

static void traceInitSizes(const GenParam& gen) {
    traceInt("initnum=", gen.minpoly);
    traceReal("initang=", gen.initang);
}

int superGenOptmzFragment(const MeshData& mesh, const PolygonProp& prop,
                          const unsigned char* eflags, const GenParam& gen, int maxfrag,
                          int* numfrag, unsigned char* fflags, int* fmap) {
    TraceFrame trace(kTraceGen, "superGenOptmzFragment");
    *numfrag = 0;
    traceSizes(maxfrag, gen);
    // The blocks live in private zeroed tables, maxfrag flag bytes and one int per loop; max(0,
    // ...) keeps a negative count from becoming a huge size.
    std::vector<unsigned char> bflags(static_cast<size_t>(std::max(0, maxfrag)), 0);
    std::vector<int> bmap(static_cast<size_t>(std::max(0, mesh.loop.num)), 0);
    traceInitSizes(gen);
    int nblock = 0;
    // *numfrag was zeroed first, so a failure here leaves the caller's count at 0.
    int status = superGenInitOptmzFragment(mesh, prop, eflags, gen.minpoly, gen.initang, maxfrag,
                                           &nblock, bflags.data(), bmap.data());
    if (status != 0) return fail(kTraceGen, status);
    traceInt("numblock=", nblock);
    progressWriteStep(11, "superGenOptmzFragment", 1);

    // Reads the nblock blocks from bflags and bmap and writes numfrag, fflags and fmap for the
    // caller.
    status = srfitGenDetailFragment(mesh, prop, eflags, gen.minpoly, gen.genang, nblock,
                                    bflags.data(), bmap.data(), maxfrag, numfrag, fflags, fmap);
    if (status != 0) return fail(kTraceGen, status);
    traceInt("numfrag=", *numfrag);
    progressWriteStep(15, "superGenOptmzFragment", 1);

    // Must follow the detail step, since it takes the count that step wrote into *numfrag.
    status = srfitGenFineFragment(mesh, prop, eflags, gen.minpoly, *numfrag, fflags, fmap);
    if (status != 0) return fail(kTraceGen, status);
    return 0;
}

namespace {

// The simplified mesh of superGenSimpleFragment with what is built on it; releases its tables.
struct SimpleMesh {
    // The destructor frees the simplified mesh on every return, including the early failures
    // below.
    MeshData mesh;
    ~SimpleMesh() { mesh3FreMeshData(&mesh); }
};

}  // namespace

int superGenSimpleFragment(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* eflags, const SysParam& sys, const GenParam& gen,
                           const SegParam& seg, const SuperParam& super, const SmoothParam& smooth,
                           int maxfrag, int* numfrag, unsigned char* fflags, int* fmap) {
    TraceFrame trace(kTraceGen, "superGenSimpleFragment");
    *numfrag = 0;
    const int nloop = mesh.loop.num;
    traceInt("initlp=", nloop);
    traceInt("inited=", mesh.edge.num);
    traceInt("initvx=", mesh.vrtx.num);

    SuperParam simple = super;
    simple.optmzflg = 1;
    SimpleMesh sm;
    // One slot per original loop for superSimpleMeshData to name the simplified loop that replaces
    // it.
    std::vector<int> replace(static_cast<size_t>(std::max(0, nloop)), 0);
    int status = superSimpleMeshData(mesh, eflags, sys, seg, simple, &sm.mesh, replace.data());
    if (status != 0) return fail(kTraceGen, status);

    const MeshData& smesh = sm.mesh;
    const size_t sloops = static_cast<size_t>(std::max(0, smesh.loop.num));
    const size_t sedges = static_cast<size_t>(std::max(0, smesh.edge.num));
    std::vector<unsigned char> bflags(static_cast<size_t>(std::max(0, maxfrag)), 0);
    std::vector<int> sbmap(sloops, 0);
    // Both start at zero, so with sys.character 0 the simplified mesh has no flagged edges; sflags
    // turns any nonzero sharp byte into 1.
    std::vector<unsigned char> sflags(sedges, 0), sharp(sedges, 0);
    // Every property array is sized to the simplified loop count and zeroed before
    // srfit2CalcPolygonProp writes into sprop.
    PolygonProp sprop{};
    sprop.area.assign(sloops, 0.0f);
    sprop.center.assign(sloops, std::array<float, 3>{});
    sprop.normal.assign(sloops, std::array<float, 3>{});
    sprop.loopdata.assign(sloops, 0);

    if (sys.character != 0) {
        status = srfitTraceSharpEdges(smesh, seg.pinangle, sharp.data());
        if (status != 0) return fail(kTraceGen, status);
    }
    for (size_t e = 0; e < sedges; e++) sflags[e] = sharp[e] != 0 ? 1 : 0;
    // srfit2CalcPolygonProp gets a copy, so whatever it does through the pointer leaves the
    // caller's smooth as it was.
    SmoothParam sp = smooth;
    status = srfit2CalcPolygonProp(smesh, sharp.data(), sys.nsmooth, &sp, &sprop);
    if (status != 0) return fail(kTraceGen, status);

    traceSizes(maxfrag, gen);
    traceInitSizes(gen);
    int nblock = 0;
    status = superGenInitOptmzFragment(smesh, sprop, sflags.data(), gen.minpoly, gen.initang,
                                       maxfrag, &nblock, bflags.data(), sbmap.data());
    if (status != 0) return fail(kTraceGen, status);
    traceInt("numblock=", nblock);

    // Carry the blocks back; a replacement that names no simplified polygon gives no block.
    std::vector<int> bmap(static_cast<size_t>(std::max(0, nloop)), 0);
    // Starting at 1 keeps loop 0 in block 0. A replacement of 0, or one at or beyond the
    // simplified loop count, also gives block 0; replace[l] = 7 with 10 simplified loops gives
    // bmap[l] = sbmap[7].
    for (int l = 1; l < nloop; l++) {
        const int r = replace[static_cast<size_t>(l)];
        if (r >= 1 && r < smesh.loop.num)
            bmap[static_cast<size_t>(l)] = sbmap[static_cast<size_t>(r)];
    }

    // From here on only the full mesh, its properties and its edge flags are used; the simplified
    // mesh served only for the blocks.
    status = srfitGenDetailFragment(mesh, prop, eflags, gen.minpoly, gen.genang, nblock,
                                    bflags.data(), bmap.data(), maxfrag, numfrag, fflags, fmap);
    if (status != 0) return fail(kTraceGen, status);
    traceInt("numfrag=", *numfrag);
    status = srfitGenFineFragment(mesh, prop, eflags, gen.minpoly, *numfrag, fflags, fmap);
    if (status != 0) return fail(kTraceGen, status);
    return 0;
}

// Angle in degrees between a unit normal and a mean normal, as lines.
static double lineAngle(const std::array<float, 3>& n, const double mean[3]) {
    // The absolute dot product treats opposite normals as the same line. Any c of 1 or more gives
    // 0, so acos never gets an argument above 1; a zero mean gives c = 0, which is 90 degrees.
    const double c = std::fabs(n[0] * mean[0] + n[1] * mean[1] + n[2] * mean[2]);
    return c < 1.0 ? std::acos(c) * 180.0 / std::numbers::pi : 0.0;
}

// The normal statistics of superGenFragment. Returns the status of the grouping.
static int traceNormalStatistics(const MeshData& mesh, const PolygonProp& prop, int numfrag,
                                 const unsigned char* fflags, const int* fmap) {
    const int nloop = mesh.loop.num;
    PolygonSet set;
    // Groups the loops by fragment: set.count[k] loops listed from set.start[k] in set.list.
    const int status = srfitGenPolygonSet(nloop, numfrag, fmap, &set);
    if (status != 0) return status;
    // One slot per fragment number, so k indexes directly; slot 0 and dead or empty fragments keep
    // a zero mean.
    const size_t nf = static_cast<size_t>(numfrag) + 1;
    std::vector<double> mean(3 * nf, 0.0);
    for (int k = 1; k <= numfrag; k++) {
        if (fflags[k] == 0 || set.count[static_cast<size_t>(k)] == 0) continue;
        double sum[3] = {0.0, 0.0, 0.0}, area = 0.0;
        for (int i = 0; i < set.count[static_cast<size_t>(k)]; i++) {
            const size_t l = static_cast<size_t>(set.list[static_cast<size_t>(set.start[k] + i)]);
            for (int d = 0; d < 3; d++) sum[d] += prop.area[l] * prop.normal[l][d];
            area += prop.area[l];
        }
        // The area-weighted sum is divided by the total area only when that area exceeds 1e-100,
        // then normalised.
        if (area > 1e-100)
            for (double& v : sum) v /= area;
        mathVecNormalize3(sum);
        std::memcpy(&mean[3 * static_cast<size_t>(k)], sum, sizeof(sum));
    }
    std::vector<double> meanerr(nf, 0.0), maxerr(nf, 0.0);
    std::vector<int> errnum(nf, 0), count(nf, 0);
    double total = 0.0, maxang = 0.0;
    for (int l = 1; l < nloop; l++) {
        const int k = fmap[l];
        // A loop of no fragment, of a number beyond numfrag or of a dead fragment is measured
        // against the zero vector. It adds 90 degrees to total and maxang but to no per-fragment
        // entry.
        const bool live = k >= 1 && k <= numfrag && fflags[k] != 0;
        const double zero[3] = {0.0, 0.0, 0.0};
        const double a = lineAngle(prop.normal[static_cast<size_t>(l)],
                                   live ? &mean[3 * static_cast<size_t>(k)] : zero);
        total += a;
        maxang = std::max(maxang, a);
        if (!live) continue;
        meanerr[static_cast<size_t>(k)] += a;
        maxerr[static_cast<size_t>(k)] = std::max(maxerr[static_cast<size_t>(k)], a);
        // Only angles strictly above 45 degrees count.
        if (a > 45.0) errnum[static_cast<size_t>(k)]++;
        count[static_cast<size_t>(k)]++;
    }
    // Fragments with no counted loop keep a mean error of 0.
    for (size_t k = 1; k < nf; k++)
        if (count[k] > 0) meanerr[k] /= count[k];
    // The sum covers loops 1..nloop-1 but is divided by nloop.
    traceReal("meanang=", nloop > 0 ? total / nloop : 0.0);
    traceReal("maxang=", maxang);
    traceRealArray("meanerr=", meanerr.data(), static_cast<int>(nf));
    traceRealArray("maxerr=", maxerr.data(), static_cast<int>(nf));
    traceIntArray("errnum=", errnum.data(), static_cast<int>(nf));
    srfitFrePolygonSet(&set);
    return 0;
}

int superGenFragment(const MeshData& mesh, const PolygonProp& prop, const unsigned char* eflags,
                     const GenParam& gen, int maxfrag, int* numfrag, unsigned char* fflags,
                     int* fmap) {
    TraceFrame trace(kTracePlain, "superGenFragment");
    int status = superGenInitFragment(mesh, prop, eflags, gen.minpoly, gen.genang, maxfrag, numfrag,
                                      fflags, fmap);
    if (status != 0) return fail(kTracePlain, status);
    // Runs only after the outputs are written; if the grouping fails, they keep the initial
    // fragments.
    status = traceNormalStatistics(mesh, prop, *numfrag, fflags, fmap);
    if (status != 0) return fail(kTracePlain, status);
    return 0;
}

// The live fragments 1..m.
static int liveCount(int m, const unsigned char* fflags) {
    int live = 0;
    for (int k = 1; k <= m; k++)
        if (fflags[k] != 0) live++;
    return live;
}

int srfit3GenQuickFragment(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* eflags, int minsize, double angle, double cosLimit,
                           double rate, int maxfragsize, int* numfrag, unsigned char* fflags,
                           int* fmap, FragmentProxy* proxy) {
    TraceFrame trace(kTraceGen, "srfit3GenQuickFragment");
    traceInt("maxfragsize=", maxfragsize);
    const int n = mesh.loop.num;
    // Half the angle in radians; t is the squared chord between unit vectors at that angle. angle
    // 60 gives sin 30° = 0.5, so t = 1.0.
    const double half = 0.5 * angle * std::numbers::pi / 180.0;
    const double t = (2.0 * std::sin(half)) * (2.0 * std::sin(half));
    // One seed per 500000 loops and beyond, capped at minsize. n = 1200000 gives 3, or 2 with
    // minsize 2; below 500000 loops the stride is 1.
    const int stride = std::min(minsize, n / 500000 + 1);
    traceInt("incr=", stride);
    int nfrag = 0;
    int status = srfitInitRegion(mesh, prop, eflags, cosLimit, minsize, t, stride, maxfragsize,
                                 &nfrag, fflags, fmap);
    if (status != 0) return fail(kTraceGen, status);
    traceInt("init_nfrag=", nfrag);

    // Counts loops 1..n-1 that the seeding left without a fragment; blkrate divides by n.
    int blank = 0;
    for (int l = 1; l < n; l++)
        if (fmap[l] == 0) blank++;
    traceInt("blank_init=", blank);
    traceReal("blkrate=", n > 0 ? static_cast<double>(blank) / n : 0.0);
    const int live = liveCount(nfrag, fflags);
    traceInt("num_fragment=", live);
    // With no live fragment the mean falls back to minsize. n = 10000 with 50 live fragments gives
    // a mean of 200, and a limit of min(100, minsize).
    const int meanSize = live > 0 ? n / live : minsize;
    traceInt("mean_fragment=", meanSize);
    const int mini = std::min(meanSize / 2, minsize);
    traceInt("delminsiz=", mini);

    const std::array<float, 3>* normals = prop.normal.data();
    double error = 0.0;
    // Pass 0 skips removal, so the first proxies come from the seeded patches. nfrag is not
    // changed by any pass, so retired numbers stay counted.
    for (int pass = 0; pass < 4; pass++) {
        if (pass > 0) {
            status =
                srfitDelMiniFragment(mesh, prop, eflags, normals, mini, rate, nfrag, fflags, fmap);
            if (status != 0) return fail(kTraceGen, status);
        }
        // The map does not change while the proxies are made: one pass lists every fragment's
        // loops.
        FragmentLoops index;
        // Built after this pass's removal and before its flood; fragment k's loops run from
        // start[k] to start[k+1].
        srfitIndexFragmentLoops(mesh, fmap, nfrag, &index);
        for (int k = 1; k <= nfrag; k++) {
            if (fflags[k] == 0) continue;
            double centre[3];
            LocalAxis axis{};
            // This n is the fragment's loop count and hides the mesh loop count n.
            const int n = index.start[k + 1] - index.start[k];
            const int* loops = index.loops.data() + index.start[k];
            // A fragment whose frame cannot be fitted is retired, so the metric and the flood skip
            // it.
            if (srfitCalcLoopListAxis1(mesh, n, loops, centre, &axis) != 0) {
                fflags[k] = 0;
                continue;
            }
            std::memcpy(proxy[k].normal, axis.axis2, sizeof(proxy[k].normal));
            // The seed is sought against the normal just stored, so the copy must come first; a
            // failure retires the fragment.
            if (srfitFindLoopListSeed(mesh, normals, n, loops, proxy[k].normal, &proxy[k].seed) !=
                0)
                fflags[k] = 0;
        }
        // Measured before this pass's flood, so it rates the proxies against the map they were
        // fitted to.
        status = srfitCalcErrorMetric21(mesh, normals, nfrag, fflags, fmap, proxy, &error);
        if (status != 0) return fail(kTraceGen, status);
        traceReal("errormetric=", error);
        // Rewrites fmap from the seeds of the live proxies; the next pass removes, indexes and
        // refits against this new map.
        status = srfitSegmentMultiRegion(mesh, eflags, normals, nfrag, fflags, proxy, fmap);
        if (status != 0) return fail(kTraceGen, status);
    }
    // Rates the map left by the last flood.
    status = srfitCalcErrorMetric21(mesh, normals, nfrag, fflags, fmap, proxy, &error);
    if (status != 0) return fail(kTraceGen, status);
    traceReal("errormetric=", error);
    *numfrag = nfrag;
    return 0;
}

int srfitGenFineFragment(const MeshData& mesh, const PolygonProp& prop, const unsigned char* eflags,
                         int minsize, int numfrag, unsigned char* fflags, int* fmap) {
    TraceFrame trace(kTraceGen, "srfitGenFineFragment");
    // Uses the fixed quantile rate kFineRate and the stored normals.
    const int status = srfitDelMiniFragment(mesh, prop, eflags, prop.normal.data(), minsize,
                                            kFineRate, numfrag, fflags, fmap);
    if (status != 0) return fail(kTraceGen, status);
    return 0;
}
