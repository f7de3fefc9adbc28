/*
 * Runs the level-4 classification of fragments into initial groups. Charts get classes through the
 * shared class-map walk with classifyChart4. Fragments then take patterns from the chart holding
 * most of their polygons, from direct rating, from the plane and base steps and, for stream
 * charts, from flow domains grown along principal directions. The tally scratch vectors are reused
 * across fragments: largestShare leaves them zeroed. The pattern steps run in a fixed order, and a
 * later step only takes fragments an earlier one left unset, so the order decides a fragment's
 * class.
 */
#include "classify/pipeline4.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "classify/domaineval.h"
#include "classify/initgroup.h"
#include "classify/pipeline2.h"
#include "mesh/walk.h"
#include "numerics/vector.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "segment/objview.h"

// Trace numbers: the pipeline and the flow map share one, and the chart patterns and the flow
// pattern share another.
static constexpr int kTraceGenInitGroup = 26158;
static constexpr int kTraceClassMap = 26148;
static constexpr int kTracePattern1 = 26129;
static constexpr int kTracePattern2 = 26552;
static constexpr int kTraceFlowMap = 26158;
static constexpr int kTraceFlowPattern = 26129;
// Capacity handed to polyGetLoopVrtx for the neighbour, edge and vertex arrays of one polygon.
static constexpr int kRingRoom = 16;
static constexpr int kNoFlowMap = 110;
// Squared length below which the running flow direction is taken as zero.
static constexpr double kZeroSquare = 1e-100;

// acos of |cosine| in degrees, 0 when the absolute cosine is 1 or more.
static double crossAngle(double cosine) {
    const double c = std::fabs(cosine);
    if (c >= 1.0) return 0.0;
    // 2 acos(0) is pi, so radians become degrees. The fabs folds opposite directions together, so
    // the result lies in 0..90. Example: cosine -0.5 gives c = 0.5 and 60 degrees.
    return std::acos(c) * 180.0 / (2.0 * std::acos(0.0));
}

// The class of one chart with |d| >= lo at level 4 (0 when no test accepts it).
static int classifyChart4(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, double d, int n, const int* list) {
    int cls = kChartNone;
    // The curved tests run only in the upper band (|d| >= hi = flatval). Charts between lo and hi
    // go straight to the stream or smooth tests.
    if (std::fabs(d) >= param.flatval) {
        // An evaluator failure leaves the chart unclassified (class 0) rather than stopping the
        // walk.
        if (srfitRateCurved(mesh, pprop, geom, param, 3, false, n, list, &cls) != 0) return 0;
        if (cls != kChartNone) return cls;
    }
    // With stream charts enabled, the stream test replaces the simple and sweep tests entirely.
    if (param.streamflg != 0) {
        double rate = 0.0;
        if (srfit2EvalStreamDomain(mesh, pprop, geom, n, list, &rate) != 0) return 0;
        traceReal("xrossang=", rate);
        return rate < param.streamang ? kChartStream : kChartNone;
    }
    if (srfitRateSmooth(mesh, pprop, geom, param, true, "sweeprate=", n, list, &cls) != 0) return 0;
    return cls;
}

int srfit3DefClassMap3(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, int nchart, const PolygonSet& charts,
                       int* classmap) {
    TraceFrame frame(kTraceClassMap, "srfit3DefClassMap3");
    // Lower band lo = 0.05 flatval. Example: flatval 0.2 gives lo 0.01, so charts with |d| below
    // 0.01 keep class 0.
    return srfitFillClassMap(mesh, pprop, geom, param, 0.05 * param.flatval, classifyChart4, nchart,
                             charts, classmap);
}

// The number 1..nmax holding most of the n listed polygons in map (the lowest number among
// equals) and its count; 0 and 0 when none holds one. tally has nmax + 1 zeroed entries and is
// left zeroed.
static int largestShare(int n, const int* list, int nloop, const int* map, int nmax,
                        std::vector<int>* tally, std::vector<int>* touched, int* best) {
    srfitTallyMap(n, list, nloop, map, nmax, tally, touched);
    int chosen = 0;
    *best = 0;
    // Only numbers met are scanned, each with a count of at least 1. The first one met beats
    // chosen = 0. An equal count then wins only with a lower number. Example: touched 5 (3
    // polygons), then 2 (3 polygons): 5 is chosen first, then 2 replaces it.
    for (int c : *touched) {
        const int k = (*tally)[static_cast<std::size_t>(c)];
        if (k > *best || (k == *best && c < chosen)) {
            *best = k;
            chosen = c;
        }
    }
    // Clearing only the touched entries keeps tally zeroed for the next call at a cost
    // proportional to the charts met.
    for (int c : *touched) (*tally)[static_cast<std::size_t>(c)] = 0;
    return chosen;
}

int srfit3InitFragPattern1(const RegionParam& param, int nfrag, const PolygonSet& frags, int nchart,
                           const int* chartmap, const int* classmap, FragPattern* pattern) {
    TraceFrame frame(kTracePattern1, "srfit3InitFragPattern1");
    // Without charts no number 1..nchart can hold a polygon.
    if (nchart < 1) return 0;
    std::vector<int> tally(static_cast<std::size_t>(nchart) + 1, 0);
    std::vector<int> touched;
    for (int f = 1; f <= nfrag; f++) {
        if (pattern[f].zone != 0) continue;
        int n = 0;
        const int* list = srfitSetMembers(frags, f, &n);
        if (n < param.shapeval) continue;
        int count = 0;
        const int c = largestShare(n, list, -1, chartmap, nchart, &tally, &touched, &count);
        // Majority rule: the chart needs at least int(n 0.5) polygons. Example: n = 33 needs 16. c
        // = 0 means no chart held any polygon.
        if (c == 0 || count < 1 || count < static_cast<int>(n * 0.5)) continue;
        int zone = 0, shape = 0;
        // The stream zone is passed here, so a class-106 chart gives its fragments the stream
        // zone. A class without a pattern leaves the fragment untouched.
        if (!srfitClassPattern(classmap[c], kPatternZoneStream, &zone, &shape)) continue;
        srfitSetPattern(&pattern[f], zone, shape);
        // The chart is recorded only when a pattern was written.
        pattern[f].chart = c;
    }
    return 0;
}

int srfit3InitFragPattern2(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                           const RegionParam& param, int nfrag, const PolygonSet& frags,
                           FragPattern* pattern) {
    TraceFrame frame(kTracePattern2, "srfit3InitFragPattern2");
    const double lo = 0.05 * param.flatval, hi = param.flatval;
    // Fillet level 3 adds the radius limit and logs the radius.
    return srfitRateLooseFragments(mesh, pprop, geom, param, lo, hi, 3, nfrag, frags, pattern);
}

// The principal direction of polygon p as doubles (zero when the table does not cover it).
static void directionOf(const GeomProp& geom, int p, double dir[3]) {
    const std::size_t i = static_cast<std::size_t>(p);
    for (int c = 0; c < 3; c++) {
        // A negative p converts to a huge index and fails the bound, giving zero as well.
        dir[c] = i < geom.direction.size() ? static_cast<double>(geom.direction[i][c]) : 0.0;
    }
}

// |k(p)|, 0 when the table does not cover p.
static double magnitudeOf(const GeomProp& geom, int p) {
    const std::size_t i = static_cast<std::size_t>(p);
    // The magnitude is taken from the second entry of the polygon's kappa row.
    return i < geom.kappa.size() ? std::fabs(static_cast<double>(geom.kappa[i][1])) : 0.0;
}

// The scratch of the flow map: visited bytes per loop and the members and fronts of a domain.
struct FlowScratch {
    // One flag per mesh loop, kept across charts. Only the current chart's polygons are cleared
    // before it is processed.
    std::vector<unsigned char> visited;
    std::vector<int> members, front, next;
};

// Grows one flow domain of chart c from seed s into w->members; *unvisited counts down the
// chart's polygons as they are visited. Returns 0 or the status of a broken ring.
static int growFlowDomain(const MeshData& mesh, const GeomProp& geom, double streamang,
                          const int* chartmap, int c, int s, FlowScratch* w, int* unvisited) {
    const int nloop = mesh.loop.num;
    double dir[3], d[3];
    directionOf(geom, s, d);
    // The seed counts as visited at once, so it can never seed again.
    w->visited[static_cast<std::size_t>(s)] = 1;
    (*unvisited)--;
    w->members.assign(1, s);
    w->front.assign(1, s);
    int nbrs[kRingRoom], edges[kRingRoom], vrtx[kRingRoom];
    // Breadth-first growth. The ring bound of nloop is a guard, and an empty front ends the
    // growth.
    for (int ring = 0; ring < nloop && !w->front.empty(); ring++) {
        w->next.clear();
        for (int q : w->front) {
            int count = 0;
            const int status = polyGetLoopVrtx(mesh, q, kRingRoom, &count, nbrs, edges, vrtx);
            // A broken ring aborts the whole flow map with the walker's status.
            if (status != 0) return status;
            for (int i = 0; i < count; i++) {
                const int r = nbrs[i];
                if (r <= 0 || r >= nloop || chartmap[r] != c ||
                    w->visited[static_cast<std::size_t>(r)] != 0) {
                    continue;
                }
                // The neighbour is marked visited before the angle test. A rejected neighbour is
                // therefore used up: it neither joins later rings of this domain nor seeds a later
                // one.
                w->visited[static_cast<std::size_t>(r)] = 1;
                (*unvisited)--;
                directionOf(geom, r, dir);
                if (crossAngle(mathVecDot3(d, dir)) > streamang) continue;
                const double m = static_cast<double>(w->members.size());
                // Running mean of the direction, weighted by members so far. Example: m = 1, D =
                // (1,0,0), dir = (0.8,0.6,0) is 36.87 degrees off and joins if streamang is at
                // least that; D becomes normalise(1.8,0.6,0) = (0.949,0.316,0). dir is not
                // flipped, so an opposite direction (-1,0,0) cancels D to zero. After that every
                // dot is 0 and the angle 90.
                double sum[3] = {m * d[0] + dir[0], m * d[1] + dir[1], m * d[2] + dir[2]};
                if (mathVecDot3(sum, sum) < kZeroSquare) {
                    d[0] = d[1] = d[2] = 0.0;
                } else {
                    mathVecNormalize3(sum);
                    d[0] = sum[0], d[1] = sum[1], d[2] = sum[2];
                }
                w->members.push_back(r);
                w->next.push_back(r);
            }
        }
        traceInt("numnext=", static_cast<int>(w->next.size()));
        // Swapping reuses both buffers; the new front is the ring just added.
        std::swap(w->front, w->next);
    }
    return 0;
}

int srfit2GenFlowMap(const MeshData& mesh, const GeomProp& geom, const RegionParam& param,
                     int nchart, const int* chartmap, const PolygonSet& charts, const int* classmap,
                     int* nflow, int* flowmap) {
    TraceFrame frame(kTraceFlowMap, "srfit2GenFlowMap");
    traceReal("streamang=", param.streamang);
    *nflow = 0;
    const int nloop = mesh.loop.num;
    // An empty mesh leaves flowmap untouched and the domain count at 0.
    if (nloop <= 0) return 0;
    std::fill(flowmap, flowmap + nloop, 0);
    FlowScratch w;
    w.visited.assign(static_cast<std::size_t>(nloop), 0);
    int count = 0;
    for (int c = 1; c <= nchart; c++) {
        if (classmap[c] != kChartStream) continue;
        int n = 0;
        const int* list = srfitSetMembers(charts, c, &n);
        int unvisited = 0;
        for (int i = 0; i < n; i++) {
            // List entries outside the mesh or mapped to another chart are neither cleared nor
            // counted.
            if (list[i] <= 0 || list[i] >= nloop || chartmap[list[i]] != c) continue;
            w.visited[static_cast<std::size_t>(list[i])] = 0;
            unvisited++;
        }
        // Seeding stops once at most kFlowMinPolygons (32) polygons stay unvisited. Those
        // remaining polygons can still join domains seeded earlier.
        for (int seeds = 0; seeds < nloop && unvisited > kFlowMinPolygons; seeds++) {
            int s = 0;
            double best = -1.0;
            for (int i = 0; i < n; i++) {
                const int p = list[i];
                if (p <= 0 || p >= nloop || chartmap[p] != c ||
                    w.visited[static_cast<std::size_t>(p)] != 0) {
                    continue;
                }
                const double k = magnitudeOf(geom, p);
                // Strict comparison keeps the first in list order among equals. best starts at -1,
                // so a zero magnitude can still seed.
                if (k > best) best = k, s = p;
            }
            if (s == 0) break;
            const int status =
                growFlowDomain(mesh, geom, param.streamang, chartmap, c, s, &w, &unvisited);
            if (status != 0) {
                traceError(kTraceFlowMap, status);
                return status;
            }
            // A small domain gets no number. Its polygons stay 0 in flowmap but remain visited, so
            // they cannot seed again.
            if (static_cast<int>(w.members.size()) < kFlowMinPolygons) continue;
            count++;
            // Domain numbers run 1..count across all stream charts.
            for (int p : w.members) flowmap[p] = count;
        }
    }
    *nflow = count;
    return 0;
}

int srfit3InitFragFlowPattern(const RegionParam& param, int nfrag, const unsigned char* fragflag,
                              const PolygonSet& frags, int nloop, int nflow, const int* flowmap,
                              FragPattern* pattern) {
    TraceFrame frame(kTraceFlowPattern, "srfit3InitFragFlowPattern");
    if (nflow < 1 || fragflag == nullptr) return 0;
    std::vector<int> tally(static_cast<std::size_t>(nflow) + 1, 0);
    std::vector<int> touched;
    for (int f = 1; f <= nfrag; f++) {
        // Only live fragments take a flow, whatever their zone and shape.
        if (fragflag[f] == 0) continue;
        int n = 0;
        const int* list = srfitSetMembers(frags, f, &n);
        if (n < param.shapeval) continue;
        int count = 0;
        const int d = largestShare(n, list, nloop, flowmap, nflow, &tally, &touched, &count);
        // The domain needs at least int(n 0.2) of the polygons. Example: n = 40 needs 8. Otherwise
        // the existing flow value is left.
        if (d != 0 && count >= 1 && count >= static_cast<int>(n * 0.2)) pattern[f].flow = d;
    }
    return 0;
}

// The flow map, its view and the flow pattern of a level-4 run with stream charts.
static int addFlowPattern(const MeshData& mesh, const GeomProp& geom, const RegionParam& param,
                          int nfrag, const unsigned char* fragflag, const PolygonSet& frags,
                          int nchart, const int* chartmap, const PolygonSet& charts,
                          const int* classmap, FragPattern* pattern) {
    const int nloop = std::max(mesh.loop.num, 0);
    std::vector<int> flowmap;
    try {
        // An allocation failure becomes status kNoFlowMap (110).
        flowmap.assign(static_cast<std::size_t>(nloop), 0);
    } catch (const std::bad_alloc&) {
        return kNoFlowMap;
    }
    int nflow = 0;
    int status = srfit2GenFlowMap(mesh, geom, param, nchart, chartmap, charts, classmap, &nflow,
                                  flowmap.data());
    // The view is written only for a flow map that succeeded.
    if (status == 0 && param.extraout != 0) {
        status = poly2WriteDomainObjFile(mesh, nflow, flowmap.data(), "flowmap.obj");
    }
    if (status != 0) return status;
    return srfit3InitFragFlowPattern(param, nfrag, fragflag, frags, nloop, nflow, flowmap.data(),
                                     pattern);
}

int srfit4GenInitGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                       const unsigned char* fragflag, const int* fragmap, int adjrow,
                       const unsigned char* adjbits, const PolygonSet& frags, const FragProp* prop,
                       int nchart, const int* chartmap, const PolygonSet& charts,
                       const int* classmap, InitGroup* group) {
    static const char* const kStage = "srfit4GenInitGroup";
    TraceFrame frame(kTraceGenInitGroup, kStage);
    // Negative counts are rejected with status 1 before any allocation.
    if (nfrag < 0 || nchart < 0) {
        traceError(kTraceGenInitGroup, 1);
        return 1;
    }
    // Entries 0..nfrag, value-initialised, so every zone and shape starts at 0.
    std::vector<FragPattern> pattern(static_cast<std::size_t>(nfrag) + 1, FragPattern{});
    srfit3InitFragPattern1(param, nfrag, frags, nchart, chartmap, classmap, pattern.data());
    progressWriteStep(19, kStage, 1);
    // Chart patterns come first, so direct rating and the plane step only see fragments the chart
    // step left unclassified.
    srfit3InitFragPattern2(mesh, pprop, geom, param, nfrag, frags, pattern.data());
    if (param.plnflg != 0) srfit2InitFlatShapes(pprop, param, nfrag, frags, prop, pattern.data());
    progressWriteStep(20, kStage, 2);
    int status = 0;
    if (param.extraout != 0) {
        // The view is written before the base step, so fragments without a shape still show shape
        // 0.
        status = poly2WriteFragPatternObjFile(mesh, nfrag, fragflag, fragmap, pattern.data());
        if (status != 0) {
            traceError(kTraceGenInitGroup, status);
            return status;
        }
    }
    // Base patterns fill every fragment still without a shape before flow domains are added.
    srfit2InitBaseShapes(param, nfrag, frags, pattern.data());
    if (param.streamflg != 0) {
        // Flow runs last among the pattern steps and only sets the flow field.
        status = addFlowPattern(mesh, geom, param, nfrag, fragflag, frags, nchart, chartmap, charts,
                                classmap, pattern.data());
        if (status != 0) {
            traceError(kTraceGenInitGroup, status);
            return status;
        }
    }
    progressWriteStep(21, kStage, 3);
    status = srfit3DefInitGroup(mesh, pprop, geom, param, errinfo, nfrag, fragflag, frags, prop,
                                adjrow, adjbits, pattern.data(), chartmap, group);
    if (status != 0) traceError(kTraceGenInitGroup, status);
    return status;
}
