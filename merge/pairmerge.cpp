/*
 * Runs the greedy pairwise merging of mesh regions in its flex and sweep forms. Each public driver
 * gathers per-region properties, flatness and the neighbouring region pairs, marks the pairs that
 * must not merge and scores the rest. It then hands everything to one of six loop entries, which
 * build a PairLoopSteps bundle and run the shared loop body. That loop takes pairs from a queue
 * and measures the angle error of each pair's union against the survivor's surface. When the
 * mode's RMS tests pass it joins the two regions and may refit the survivor, rewriting map, flags,
 * weight, proxies and surfaces in place; the driver finally rebuilds flags from the map.
 */
#include "merge/pairmerge.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "bspline/records.h"
#include "merge/notpair.h"
#include "merge/pairqueue.h"
#include "runtime/trace.h"
#include "segment/proxymerge.h"

static constexpr int kTraceDriver = 26235;
static constexpr int kTraceLoop = 26667;

// An angle entry that srfitCalcErrorFlexSurf leaves as it was: the polygon is unmeasured.
static constexpr double kUnmeasured = -1.0;

// Casts an int index to size_t for vector subscripts and sizes; no range check is made, and a
// negative value would wrap.
static size_t at(int i) {
    return static_cast<size_t>(i);
}

// Entries pre-filled with kUnmeasured (-1) stay negative, so any non-negative angle counts as
// measured, zero included.
static bool measured(double angle) {
    return angle >= 0.0;
}

// A surface is usable only with positive counts in both parameter directions and control points
// present; a pair whose survivor lacks one is counted by the loop but never merged.
static bool hasSurface(const FlexProxy& s) {
    return s.mu > 0 && s.mv > 0 && !s.cp.empty();
}

// Area-weighted root-mean-square of the measured angles of list entries [from, to); -1 when no
// entry is measured (such an RMS fails every test).
static double rmsAngle(const PolygonProp& prop, const std::vector<int>& list,
                       const std::vector<double>& angle, size_t from, size_t to) {
    // Example: two measured entries of area 1 and 3 with angles 3 and 1 give s = 9 + 3 = 12, a =
    // 4, RMS = sqrt(3) ≈ 1.73.
    double s = 0.0, a = 0.0;
    bool any = false;
    for (size_t i = from; i < to; i++) {
        if (!measured(angle[i])) continue;
        const double w = prop.area[at(list[i])];
        s += w * angle[i] * angle[i];
        a += w;
        any = true;
    }
    if (!any) return -1.0;
    // Measured entries whose areas sum to at most 1e-100 give 0, which passes any non-negative
    // tolerance.
    return a > 1e-100 ? std::sqrt(s / a) : 0.0;
}

// The extra inputs of a loop variant: the sweep factors per pair (null for the flex loops) and
// the angle allowance (variant 2: one value; variant 3: one per region; variant 1: none).
struct LoopVariant {
    // 1, 2 or 3; selects which allowance field rejects adds to the tolerances.
    int variant = 1;
    // Indexed by pair index; when non-null the second tolerance becomes factor[m] times the base
    // tolerance.
    const double* factor = nullptr;
    // Read only when variant is 2.
    double allowance = 0.0;
    // Indexed by the survivor's region number J; read only when variant is 3.
    const double* allowances = nullptr;
};

// Whether the mode's angle tests reject the merge of pair m into J.
static bool rejects(const LoopVariant& v, int mode, double t, int m, int J, double RJ, double RS,
                    double RU) {
    // Allowance e: variant 2 takes the single value, variant 3 the survivor's own entry, variant 1
    // adds nothing.
    const double e = v.variant == 2 ? v.allowance : (v.variant == 3 ? v.allowances[J] : 0.0);
    // First tolerance, applied to RJ (the survivor's part): it gains the allowance only in mode 3
    // with variant 2 or 3.
    const double first = mode == 3 && v.variant != 1 ? t + e : t;
    // Second tolerance, applied to RS or RU: the base, scaled by the pair's factor when there is
    // one, plus the allowance. Example: t = 5, e = 1, factor 0.5, mode 3 gives first = 6 and
    // second = 3.5; in mode 2 first stays 5.
    const double second = (v.factor != nullptr ? v.factor[m] * t : t) + e;
    // An RMS of -1 (no measured polygon in that part) fails whatever the tolerance.
    auto fails = [](double r, double tol) { return r < 0.0 || r > tol; };
    // Mode 1 tests the survivor's part and the merged region's part separately.
    if (mode == 1) return fails(RJ, first) || fails(RS, second);
    // Modes 2 and 3 test the survivor's part and the whole union.
    if (mode == 2 || mode == 3) return fails(RJ, first) || fails(RU, second);
    // Any other mode never rejects, so every touching pair with a usable surface whose error pass
    // succeeds is merged.
    return false;
}

// ---------------------------------------------------------------------------------------------
// The loop body shared by every form of the greedy loop.

// The working arrays of one loop call, sized once.
struct LoopTables {
    // Queue of candidate pairs, built once per loop call and handed to every take, union, join and
    // log call.
    MergeQueue queue;
    std::vector<int> list;  // the union: J's polygons, then S's
    // Per-polygon errors parallel to list: dist and angle against the survivor's current surface,
    // dist2 and angle2 against a refitted one.
    std::vector<double> dist, angle, dist2, angle2;
};

static void allocTables(const MeshData& mesh, int npair, int n, const RegionProp* rprop,
                        const unsigned char* flags, const unsigned char* open,
                        const double* relation, double maxangtol, LoopTables* w) {
    // The open flags, relation scores and maxangtol reach the loop only through this queue.
    mergeQueueInit(npair, open, relation, maxangtol, n, rprop, flags, &w->queue);
    // At least one slot even for a mesh without loops; the fills write the first P entries, so a
    // union must never hold more polygons than the mesh has loops.
    const size_t np = at(std::max(mesh.loop.num, 1));
    w->list.reserve(np);
    w->dist.assign(np, 0.0);
    w->angle.assign(np, 0.0);
    w->dist2.assign(np, 0.0);
    w->angle2.assign(np, 0.0);
}

// Refits J's proxies over the union with the form's fitter; keeps them when they lower the
// weighted error of the polygons measured both times. The new surface takes J's place only
// after it is complete.
static void refitSurvivor(const MeshData& mesh, const PolygonProp& prop, const PairLoopSteps& steps,
                          int J, LoopTables* w, PolyProxy* proxies, Bsf* surfaces, double* weight) {
    // A form that does not refit this survivor leaves its proxy and surface as they were.
    if (!steps.refits(J)) return;
    const std::vector<int>& list = w->list;
    const int P = static_cast<int>(list.size());
    PolyProxy q{};
    double resid = 0.0;
    // Fits a proxy (centre, axis, surface) to the union first; if that fails nothing changes and
    // no surface exists to release.
    if (srfitCalcPolySetSrf2(mesh, P, list.data(), q.centre, &q.axis, &q.surf, &resid) != 0) return;
    Bsf fresh{};
    int made = 0;
    // The form's fitter builds a fresh surface from the proxy; when made stays 0 only the
    // still-empty fresh is released below.
    int status = steps.fit(J, list, q, &made, &fresh);
    if (status == 0 && made != 0) {
        // Pre-filled so that polygons the error pass leaves untouched read as unmeasured instead
        // of keeping values from an earlier union.
        std::fill(w->dist2.begin(), w->dist2.begin() + P, kUnmeasured);
        std::fill(w->angle2.begin(), w->angle2.begin() + P, kUnmeasured);
        status = srfitCalcErrorFlexSurf(mesh, prop, P, list.data(), fresh, w->dist2.data(),
                                        w->angle2.data());
        if (status == 0) {
            double G = 0.0, H = 0.0;
            // Only polygons measured against both the old surface (angle, filled by the loop) and
            // the fresh one (angle2) count: G sums their stored weights, H their area-weighted
            // squared new angles.
            for (int i = 0; i < P; i++) {
                const double a2 = w->angle2[at(i)];
                if (!measured(w->angle[at(i)]) || !measured(a2)) continue;
                G += weight[list[at(i)]];
                H += prop.area[at(list[at(i)])] * a2 * a2;
            }
            // The new fit is adopted only when strictly better; a tie keeps the old surface and
            // proxy.
            if (G > H) {
                std::copy(q.centre, q.centre + 3, proxies[J].centre);
                proxies[J].axis = q.axis;
                proxies[J].surf = q.surf;
                // After the swap fresh holds J's previous surface, so the single release below
                // frees either the rejected new surface or the replaced old one.
                std::swap(surfaces[J], fresh);  // the old surface is released below
                // Recomputes the weight of every union polygon from its fresh angle, entries still
                // at -1 included, so later comparisons measure against the adopted surface.
                for (int i = 0; i < P; i++)
                    weight[list[at(i)]] = mergeQueueWeighted(prop, list[at(i)], w->angle2[at(i)]);
            }
        }
    }
    cagdFreBsf(&fresh);
}

static int runLoop(const MeshData& mesh, const PolygonProp& prop, int npair,
                   const RegionPair* pairs, unsigned char* open, const double* relation,
                   double maxangtol, int n, const RegionProp* rprop, const PolygonSet& set,
                   unsigned char* flags, PolyProxy* proxies, Bsf* surfaces, int* map,
                   double* weight, const PairLoopSteps& steps) {
    LoopTables w;
    // A negative pair count is clamped to zero for sizing, and the while loop then does not run.
    allocTables(mesh, std::max(npair, 0), n, rprop, flags, open, relation, maxangtol, &w);
    int loop = 0;
    // At most npair iterations, since each iteration takes one pair whether it merges or not.
    while (npair > 0) {
        double takenCos = 0.0;
        int J = 0, S = 0;
        // A negative result ends the loop; otherwise it is the pair index used for the sweep
        // factor, J is the kept region and S the one whose surface is released on a merge.
        const int taken = mergeQueueTake(pairs, open, flags, &w.queue, &takenCos, &J, &S);
        if (taken < 0) break;
        // Fills list with J's polygons then S's; the returned L is where S's part starts, so [0,
        // L) is J's part in the RMS tests.
        const int L = mergeQueueUnion(set, w.queue, J, S, &w.list);
        const int P = static_cast<int>(w.list.size());
        // Pairs that fail the touch test, or whose survivor has no usable surface, are counted but
        // left unmerged.
        if (mergeQueueTouches(mesh, w.list, L, J, S) && hasSurface(surfaces[J])) {
            // Reset needed because the error pass leaves unmeasured entries as they were.
            std::fill(w.dist.begin(), w.dist.begin() + P, kUnmeasured);
            std::fill(w.angle.begin(), w.angle.begin() + P, kUnmeasured);
            // A failing error pass also leaves the pair unmerged, with no status reported.
            if (srfitCalcErrorFlexSurf(mesh, prop, P, w.list.data(), surfaces[J], w.dist.data(),
                                       w.angle.data()) == 0 &&
                !steps.rejects(w.list, L, w.dist, w.angle, taken, J)) {
                // S's surface is freed before the join, while J's is kept for the refit.
                if (steps.releaseMerged) cagdFreBsf(&surfaces[S]);
                if (mergeQueueJoin(prop, J, S, w.list, w.angle.data(), flags, map, weight,
                                   &w.queue) != 0) {
                    // A join failure aborts the loop with status 1, leaving all earlier merges
                    // applied.
                    traceError(kTraceLoop, 1);
                    return 1;
                }
                mergeQueueLogMerge(mesh, w.queue, takenCos, weight);
                // The refit follows the join and logging, and uses the angles measured above as
                // its baseline.
                refitSurvivor(mesh, prop, steps, J, &w, proxies, surfaces, weight);
            }
        }
        // Skipped and rejected pairs count too, so loop can reach npair with few merges made.
        loop++;
        if (loop >= npair) break;
    }
    traceInt("**maxloop=", npair);
    traceInt("**loop=", loop);
    return 0;
}

int mergeLoopRun(const MeshData& mesh, const PolygonProp& prop, int npair, const RegionPair* pairs,
                 unsigned char* open, const double* relation, double maxangtol, int n,
                 const RegionProp* rprop, const PolygonSet& set, unsigned char* flags,
                 PolyProxy* proxies, Bsf* surfaces, int* map, double* weight,
                 const PairLoopSteps& steps) {
    int status = 0;
    // Only std::bad_alloc is caught, turned into kPairMergeAlloc and traced; the loop's own
    // status, 0 or 1, passes through unchanged.
    try {
        status = runLoop(mesh, prop, npair, pairs, open, relation, maxangtol, n, rprop, set, flags,
                         proxies, surfaces, map, weight, steps);
    } catch (const std::bad_alloc&) {
        status = kPairMergeAlloc;
        traceError(kTraceLoop, status);
    }
    return status;
}

// ---------------------------------------------------------------------------------------------
// The six loops of the level-4 merge.

// The steps of a flex or sweep loop: the mode's angle tests with the variant's tolerances, the
// merged-away surface released, the refit by proxy kind (2 biquadratic, 3 bicubic, other none).
static PairLoopSteps flexSteps(const MeshData& mesh, const PolygonProp& prop, const LoopVariant& v,
                               int kind, int mode, double angtol) {
    // prop and mesh are captured by reference, so the returned steps must not outlive the caller's
    // arguments; v is copied, its factor pointer with it.
    PairLoopSteps steps;
    // The distance errors are ignored; only the angles feed the three RMS values of the survivor
    // part [0, L), the merged part [L, P) and the whole union.
    steps.rejects = [&prop, v, mode, angtol](const std::vector<int>& list, int L,
                                             const std::vector<double>&,
                                             const std::vector<double>& angle, int pair, int J) {
        const size_t P = list.size();
        const double RJ = rmsAngle(prop, list, angle, 0, at(L));
        const double RS = rmsAngle(prop, list, angle, at(L), P);
        const double RU = rmsAngle(prop, list, angle, 0, P);
        return rejects(v, mode, angtol, pair, J, RJ, RS, RU);
    };
    // Every flex and sweep loop frees the merged region's surface on a merge.
    steps.releaseMerged = true;
    // Only kinds 2 and 3 refit; any other kind keeps the survivor's surface as it was tested.
    steps.refits = [kind](int) { return kind == 2 || kind == 3; };
    // kind 2 uses srfitCalcSecondFlexSurf; any other kind reaching here, which refits limits to 3,
    // uses srfitCalcThirdFlexSurf.
    steps.fit = [&mesh, kind](int, const std::vector<int>& list, const PolyProxy& q, int* made,
                              Bsf* fresh) {
        const int P = static_cast<int>(list.size());
        return kind == 2 ? srfitCalcSecondFlexSurf(mesh, P, list.data(), q.centre, q.axis, q.surf,
                                                   made, fresh)
                         : srfitCalcThirdFlexSurf(mesh, P, list.data(), q.centre, q.axis, q.surf,
                                                  made, fresh);
    };
    return steps;
}

static int guardedLoop(const MeshData& mesh, const PolygonProp& prop, int npair,
                       const RegionPair* pairs, unsigned char* open, const double* relation,
                       const LoopVariant& v, int kind, int mode, double angtol, double maxangtol,
                       int n, const RegionProp* rprop, const PolygonSet& set, unsigned char* flags,
                       PolyProxy* proxies, FlexProxy* surfaces, int* map, double* weight) {
    // The steps are a temporary in the argument list, so they live until mergeLoopRun returns,
    // which covers the references they capture.
    return mergeLoopRun(mesh, prop, npair, pairs, open, relation, maxangtol, n, rprop, set, flags,
                        proxies, surfaces, map, weight,
                        flexSteps(mesh, prop, v, kind, mode, angtol));
}

// Flex loop, variant 1: angle tolerances with neither allowance nor sweep factor.
int srfit4MergePairRegionFlexSurf1(const MeshData& mesh, const PolygonProp& prop, int npair,
                                   const RegionPair* pairs, unsigned char* open,
                                   const double* relation, int kind, int mode, double angtol,
                                   double maxangtol, int n, const RegionProp* rprop,
                                   const PolygonSet& set, unsigned char* flags, PolyProxy* proxies,
                                   FlexProxy* surfaces, int* map, double* weight) {
    TraceFrame frame(kTraceLoop, "srfit4MergePairRegionFlexSurf1");
    LoopVariant v;
    return guardedLoop(mesh, prop, npair, pairs, open, relation, v, kind, mode, angtol, maxangtol,
                       n, rprop, set, flags, proxies, surfaces, map, weight);
}

// Flex loop adding one allowance to the second tolerance, and in mode 3 to the first as well.
int srfit4MergePairRegionFlexSurf2(const MeshData& mesh, const PolygonProp& prop, int npair,
                                   const RegionPair* pairs, unsigned char* open,
                                   const double* relation, int kind, int mode, double angtol,
                                   double maxangtol, double allowance, int n,
                                   const RegionProp* rprop, const PolygonSet& set,
                                   unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                                   int* map, double* weight) {
    TraceFrame frame(kTraceLoop, "srfit4MergePairRegionFlexSurf2");
    LoopVariant v;
    v.variant = 2;
    v.allowance = allowance;
    return guardedLoop(mesh, prop, npair, pairs, open, relation, v, kind, mode, angtol, maxangtol,
                       n, rprop, set, flags, proxies, surfaces, map, weight);
}

// Flex loop with a per-region allowance read at the survivor's region number, so the array needs
// an entry for every region that can survive.
int srfit4MergePairRegionFlexSurf3(const MeshData& mesh, const PolygonProp& prop, int npair,
                                   const RegionPair* pairs, unsigned char* open,
                                   const double* relation, int kind, int mode, double angtol,
                                   double maxangtol, const double* allowance, int n,
                                   const RegionProp* rprop, const PolygonSet& set,
                                   unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                                   int* map, double* weight) {
    TraceFrame frame(kTraceLoop, "srfit4MergePairRegionFlexSurf3");
    LoopVariant v;
    v.variant = 3;
    v.allowances = allowance;
    return guardedLoop(mesh, prop, npair, pairs, open, relation, v, kind, mode, angtol, maxangtol,
                       n, rprop, set, flags, proxies, surfaces, map, weight);
}

// Sweep loop, variant 1: the second tolerance is factor[pair] times angtol, the factor array
// indexed by pair.
int srfit4MergePairRegionSweepSurf1(const MeshData& mesh, const PolygonProp& prop, int npair,
                                    const RegionPair* pairs, unsigned char* open,
                                    const double* relation, const double* factor, int kind,
                                    int mode, double angtol, double maxangtol, int n,
                                    const RegionProp* rprop, const PolygonSet& set,
                                    unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                                    int* map, double* weight) {
    TraceFrame frame(kTraceLoop, "srfit4MergePairRegionSweepSurf1");
    LoopVariant v;
    v.factor = factor;
    return guardedLoop(mesh, prop, npair, pairs, open, relation, v, kind, mode, angtol, maxangtol,
                       n, rprop, set, flags, proxies, surfaces, map, weight);
}

int srfit4MergePairRegionSweepSurf2(const MeshData& mesh, const PolygonProp& prop, int npair,
                                    const RegionPair* pairs, unsigned char* open,
                                    const double* relation, const double* factor, int kind,
                                    int mode, double angtol, double maxangtol, double allowance,
                                    int n, const RegionProp* rprop, const PolygonSet& set,
                                    unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                                    int* map, double* weight) {
    TraceFrame frame(kTraceLoop, "srfit4MergePairRegionSweepSurf2");
    LoopVariant v;
    v.variant = 2;
    v.factor = factor;
    v.allowance = allowance;
    return guardedLoop(mesh, prop, npair, pairs, open, relation, v, kind, mode, angtol, maxangtol,
                       n, rprop, set, flags, proxies, surfaces, map, weight);
}

// Sweep loop combining the per-pair factor with the survivor's per-region allowance.
int srfit4MergePairRegionSweepSurf3(const MeshData& mesh, const PolygonProp& prop, int npair,
                                    const RegionPair* pairs, unsigned char* open,
                                    const double* relation, const double* factor, int kind,
                                    int mode, double angtol, double maxangtol,
                                    const double* allowance, int n, const RegionProp* rprop,
                                    const PolygonSet& set, unsigned char* flags, PolyProxy* proxies,
                                    FlexProxy* surfaces, int* map, double* weight) {
    TraceFrame frame(kTraceLoop, "srfit4MergePairRegionSweepSurf3");
    LoopVariant v;
    v.variant = 3;
    v.factor = factor;
    v.allowances = allowance;
    return guardedLoop(mesh, prop, npair, pairs, open, relation, v, kind, mode, angtol, maxangtol,
                       n, rprop, set, flags, proxies, surfaces, map, weight);
}

// The inputs that only the sweep drivers take: the bind rate and the fragment classes.
struct SweepInput {
    // Factor given to an open pair whose two regions share a fragment-class region; other open
    // pairs get 1.
    double bindrate = 1.0;
    // Indexed by region number, as the a and b of each pair are.
    const FragmentClass* fclass = nullptr;
};

// Runs the loop of the driver's family (sweep: the tolerance factors of v) and variant.
static int callLoop(const MeshData& mesh, const PolygonProp& prop, int npair,
                    const RegionPair* pairs, unsigned char* open, const double* relation,
                    const LoopVariant& v, bool sweep, int kind, int mode, double angtol,
                    double maxangtol, int n, const RegionProp* rprop, const PolygonSet& set,
                    unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces, int* map,
                    double* weight) {
    // Dispatches through the public loop entries rather than guardedLoop, so each run is traced
    // under that entry's frame; the flex branch ignores v.factor.
    if (sweep) {
        switch (v.variant) {
            case 2:
                return srfit4MergePairRegionSweepSurf2(
                    mesh, prop, npair, pairs, open, relation, v.factor, kind, mode, angtol,
                    maxangtol, v.allowance, n, rprop, set, flags, proxies, surfaces, map, weight);
            case 3:
                return srfit4MergePairRegionSweepSurf3(
                    mesh, prop, npair, pairs, open, relation, v.factor, kind, mode, angtol,
                    maxangtol, v.allowances, n, rprop, set, flags, proxies, surfaces, map, weight);
            default:
                return srfit4MergePairRegionSweepSurf1(
                    mesh, prop, npair, pairs, open, relation, v.factor, kind, mode, angtol,
                    maxangtol, n, rprop, set, flags, proxies, surfaces, map, weight);
        }
    }
    switch (v.variant) {
        case 2:
            return srfit4MergePairRegionFlexSurf2(mesh, prop, npair, pairs, open, relation, kind,
                                                  mode, angtol, maxangtol, v.allowance, n, rprop,
                                                  set, flags, proxies, surfaces, map, weight);
        case 3:
            return srfit4MergePairRegionFlexSurf3(mesh, prop, npair, pairs, open, relation, kind,
                                                  mode, angtol, maxangtol, v.allowances, n, rprop,
                                                  set, flags, proxies, surfaces, map, weight);
        default:
            return srfit4MergePairRegionFlexSurf1(mesh, prop, npair, pairs, open, relation, kind,
                                                  mode, angtol, maxangtol, n, rprop, set, flags,
                                                  proxies, surfaces, map, weight);
    }
}

// Steps of every driver up to the loop call, then the loop, then the flags rebuilt from the map.
static int runDriver(const MeshData& mesh, const PolygonProp& prop, const int* emarks, int kind,
                     int mode, double distol, double angtol, double maxangtol, double realrate,
                     const LoopVariant& variant, const SweepInput* sweep, int n,
                     unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces, int* map,
                     double* weight) {
    traceReal("basetol=", distol);
    traceReal("baseang=", angtol);
    traceReal("maxangtol=", maxangtol);
    // A negative region count returns success with nothing computed or changed.
    if (n < 0) return 0;
    // Region-indexed arrays have n + 1 slots so regions 1..n index directly.
    std::vector<RegionProp> rprop(at(n) + 1, RegionProp{});
    std::vector<double> flatness(at(n) + 1, 0.0);
    // Pair room is 16 per region plus one, computed in 64 bits and clamped to INT_MAX; for example
    // n = 10 gives 161 slots.
    const long long room = 16LL * n + 1;
    const int capacity = room > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(room);
    std::vector<RegionPair> pairs(at(capacity), RegionPair{});
    PolygonSet set;
    srfitInitPolygonSet(&set);
    // Each step runs only if every earlier one returned 0, and the first non-zero status is
    // returned before any pair is marked.
    int status = srfitGenPolygonSet(mesh.loop.num, n, map, &set);
    if (status == 0) status = srfitCalcBaseRegionProp(mesh, prop, n, flags, set, rprop.data());
    if (status == 0)
        status = srfitCalcFlatRegionProp(mesh, prop, n, flags, set, rprop.data(), flatness.data());
    int npair = 0;
    if (status == 0)
        status = srfitGenPairRegion(mesh, n, flags, map, capacity, &npair, pairs.data());
    if (status != 0) return status;
    // Marks, open flags and relation values are sized to the pairs actually generated, not to the
    // capacity.
    std::vector<unsigned char> marks(at(npair), 0), open(at(npair), 0);
    std::vector<double> relation(at(npair), 0.0);
    // Must-not-merge marks are made first, and the relation pass then receives them along with the
    // open and relation arrays it fills.
    status = srfit2FindNotPairing2(mesh, prop, emarks, n, flags, rprop.data(), flatness.data(), map,
                                   set, realrate, npair, pairs.data(), marks.data());
    if (status == 0)
        status = srfitCalcRelationValueFlexSurf(mesh, prop, flags, rprop.data(), set, surfaces,
                                                npair, pairs.data(), marks.data(), open.data(),
                                                relation.data());
    if (status != 0) return status;
    std::vector<double> factor;
    LoopVariant v = variant;
    // Sweep drivers only: closed pairs keep factor 0, and open pairs get bindrate when both
    // regions' fragment classes name the same region, else 1. Example: bindrate 0.8 and
    // fclass[4].region equal to fclass[7].region give pair (4, 7) the factor 0.8.
    if (sweep != nullptr) {
        factor.assign(at(npair), 0.0);
        for (int k = 0; k < npair; k++) {
            if (open[at(k)] == 0) continue;
            const bool one =
                sweep->fclass[pairs[at(k)].a].region == sweep->fclass[pairs[at(k)].b].region;
            factor[at(k)] = one ? sweep->bindrate : 1.0;
        }
        v.factor = factor.data();
    }
    // Counts the flagged regions before the loop, for the trace only.
    int start = 0;
    for (int j = 1; j <= n; j++) start += flags[j] != 0 ? 1 : 0;
    traceInt("start_region=", start);
    status = callLoop(mesh, prop, npair, pairs.data(), open.data(), relation.data(), v,
                      sweep != nullptr, kind, mode, angtol, maxangtol, n, rprop.data(), set, flags,
                      proxies, surfaces, map, weight);
    if (status != 0) return status;
    // Flags are rebuilt from the map after the loop, and the count returned is traced as
    // end_region.
    traceInt("end_region=", mergeQueueEndFlags(mesh, n, map, flags));
    return 0;
}

static int guardedDriver(const MeshData& mesh, const PolygonProp& prop, const int* emarks, int kind,
                         int mode, double distol, double angtol, double maxangtol, double realrate,
                         const LoopVariant& v, const SweepInput* sweep, int n, unsigned char* flags,
                         PolyProxy* proxies, FlexProxy* surfaces, int* map, double* weight) {
    int status = 0;
    try {
        status = runDriver(mesh, prop, emarks, kind, mode, distol, angtol, maxangtol, realrate, v,
                           sweep, n, flags, proxies, surfaces, map, weight);
    } catch (const std::bad_alloc&) {
        // Allocation failures anywhere in runDriver, the 16n + 1 pair list included, become
        // kPairMergeAlloc.
        status = kPairMergeAlloc;
    }
    // Every non-zero status is traced under the driver id; a loop failure has already been traced
    // under the loop id too.
    if (status != 0) traceError(kTraceDriver, status);
    return status;
}

// Flex driver, variant 1: no allowance and no sweep factor.
int srfit4MergePairFlexSurf1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int kind, int mode, double distol, double angtol, double maxangtol,
                             double realrate, int n, unsigned char* flags, PolyProxy* proxies,
                             FlexProxy* surfaces, int* map, double* weight) {
    TraceFrame frame(kTraceDriver, "srfit4MergePairFlexSurf1");
    LoopVariant v;
    return guardedDriver(mesh, prop, emarks, kind, mode, distol, angtol, maxangtol, realrate, v,
                         nullptr, n, flags, proxies, surfaces, map, weight);
}

// Flex driver with one allowance, applied as in srfit4MergePairRegionFlexSurf2.
int srfit4MergePairFlexSurf2(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int kind, int mode, double distol, double angtol, double maxangtol,
                             double realrate, double allowance, int n, unsigned char* flags,
                             PolyProxy* proxies, FlexProxy* surfaces, int* map, double* weight) {
    TraceFrame frame(kTraceDriver, "srfit4MergePairFlexSurf2");
    LoopVariant v;
    v.variant = 2;
    v.allowance = allowance;
    return guardedDriver(mesh, prop, emarks, kind, mode, distol, angtol, maxangtol, realrate, v,
                         nullptr, n, flags, proxies, surfaces, map, weight);
}

// Flex driver with per-region allowances indexed by survivor region number.
int srfit4MergePairFlexSurf3(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int kind, int mode, double distol, double angtol, double maxangtol,
                             double realrate, const double* allowance, int n, unsigned char* flags,
                             PolyProxy* proxies, FlexProxy* surfaces, int* map, double* weight) {
    TraceFrame frame(kTraceDriver, "srfit4MergePairFlexSurf3");
    LoopVariant v;
    v.variant = 3;
    v.allowances = allowance;
    return guardedDriver(mesh, prop, emarks, kind, mode, distol, angtol, maxangtol, realrate, v,
                         nullptr, n, flags, proxies, surfaces, map, weight);
}

// Sweep driver, variant 1: fclass must cover every region number that appears in an open pair.
int srfit4MergePairSweepSurf1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                              int kind, int mode, double distol, double angtol, double maxangtol,
                              double bindrate, double realrate, int n, unsigned char* flags,
                              PolyProxy* proxies, FlexProxy* surfaces, const FragmentClass* fclass,
                              int* map, double* weight) {
    TraceFrame frame(kTraceDriver, "srfit4MergePairSweepSurf1");
    LoopVariant v;
    const SweepInput sweep{bindrate, fclass};
    return guardedDriver(mesh, prop, emarks, kind, mode, distol, angtol, maxangtol, realrate, v,
                         &sweep, n, flags, proxies, surfaces, map, weight);
}

// Sweep driver with one allowance added on top of the per-pair factor.
int srfit4MergePairSweepSurf2(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                              int kind, int mode, double distol, double angtol, double maxangtol,
                              double bindrate, double realrate, double allowance, int n,
                              unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                              const FragmentClass* fclass, int* map, double* weight) {
    TraceFrame frame(kTraceDriver, "srfit4MergePairSweepSurf2");
    LoopVariant v;
    v.variant = 2;
    v.allowance = allowance;
    const SweepInput sweep{bindrate, fclass};
    return guardedDriver(mesh, prop, emarks, kind, mode, distol, angtol, maxangtol, realrate, v,
                         &sweep, n, flags, proxies, surfaces, map, weight);
}

// Sweep driver with per-region allowances on top of the per-pair factor.
int srfit4MergePairSweepSurf3(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                              int kind, int mode, double distol, double angtol, double maxangtol,
                              double bindrate, double realrate, const double* allowance, int n,
                              unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                              const FragmentClass* fclass, int* map, double* weight) {
    TraceFrame frame(kTraceDriver, "srfit4MergePairSweepSurf3");
    LoopVariant v;
    v.variant = 3;
    v.allowances = allowance;
    const SweepInput sweep{bindrate, fclass};
    return guardedDriver(mesh, prop, emarks, kind, mode, distol, angtol, maxangtol, realrate, v,
                         &sweep, n, flags, proxies, surfaces, map, weight);
}
