/*
 * Merges adjacent mesh regions greedily and refits a surface over each merged union.
 * srfit3GenMergeRegion2 packs the two edge-mark arrays into one word per edge. It then calls
 * srfit2MergeRegionSimpleSurf, which turns allocation failures into kSimpleMergeAlloc and runs
 * runDriver. runDriver builds, in order, the polygon set, the region properties and flatness, the
 * pair list, the must-not-merge marks and the relation values, each step reading the tables of the
 * previous ones. It then runs the shared mergeLoopRun with the steps from simpleSteps: the
 * acceptance test (rejects) and the refit (srfit2CalcGeneralFlexSurf). regflg, map, proxies,
 * surfaces and weights are shared state rewritten in place.
 */
#include "merge/simplemerge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "bspline/basesurf.h"
#include "bspline/knots.h"
#include "bspline/primsurf.h"
#include "merge/pairmerge.h"
#include "merge/pairqueue.h"
#include "mesh/walk.h"
#include "runtime/trace.h"
#include "segment/proxymerge.h"

// Trace numbers handed to TraceFrame and traceError by the four routines below.
static constexpr int kTraceEntry = 26190;
static constexpr int kTraceDriver = 26235;
static constexpr int kTraceLoop = 26667;
static constexpr int kTraceGeneral = 26731;

// kGuideWeight weights the height polynomial in cagdCreBaseBsf; kWiden is the fraction of each
// span added at both ends (a domain [0, 10] becomes [-0.2, 10.2]); kFewVertices is the largest
// vertex count that takes the plane branch; kSecondMark is added to an edge's word where edgemark2
// is set.
static constexpr double kGuideWeight = 0.0002;
static constexpr double kWiden = 0.02;
static constexpr int kFewVertices = 7;
static constexpr int kSecondMark = 0x1000;
// The shared loop reports allocation failure as kPairMergeAlloc, so the two codes must match for
// callers to see one value whichever layer fails.
static_assert(kSimpleMergeAlloc == kPairMergeAlloc, "the shared loop reports allocation failure");

using Size = std::size_t;

// Converts an int index to a vector subscript; callers clamp counts with std::max wherever they
// could be zero or negative.
static Size at(int i) {
    return static_cast<Size>(i);
}

// A negative value marks a polygon the error routine left unmeasured; zero counts as measured.
static bool measured(double v) {
    return v >= 0.0;
}

// Counts regions 1..nreg with a non-zero flag; regflg needs nreg + 1 bytes, and entry 0 is
// skipped.
static int liveCount(int nreg, const uint8_t* regflg) {
    int k = 0;
    for (int j = 1; j <= nreg; j++) k += regflg[j] != 0 ? 1 : 0;
    return k;
}

// ---------------------------------------------------------------------------------------------
// The general flex surface.

// The frame coordinates (x, y) of the vertices and their extents.
static void frameExtents(const MeshData& mesh, int nv, const std::vector<int>& verts,
                         const double centre[3], const LocalAxis& axis, std::vector<double>* pnts,
                         double urange[2], double vrange[2]) {
    // Bounds start at plus and minus 1e100 so the first vertex sets both ends; with nv 0 they stay
    // inverted.
    urange[0] = vrange[0] = 1e100;
    urange[1] = vrange[1] = -1e100;
    // pnts keeps model coordinates per vertex, while the ranges are measured in the frame.
    pnts->assign(3 * at(nv), 0.0);
    for (int k = 0; k < nv; k++) {
        double p[3];
        meshVrtxPoint(mesh, verts[at(k)], p);
        const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        // u and v project the offset from centre onto axis0 and axis1; the height along axis2
        // plays no part in the extents.
        const double u = d[0] * axis.axis0[0] + d[1] * axis.axis0[1] + d[2] * axis.axis0[2];
        const double v = d[0] * axis.axis1[0] + d[1] * axis.axis1[1] + d[2] * axis.axis1[2];
        urange[0] = std::min(urange[0], u);
        urange[1] = std::max(urange[1], u);
        vrange[0] = std::min(vrange[0], v);
        vrange[1] = std::max(vrange[1], v);
        for (int c = 0; c < 3; c++) (*pnts)[3 * at(k) + at(c)] = p[c];
    }
}

// Returns nseg + 1 evenly spaced values from range[0] to range[1], e.g. [0, 3] with nseg 3 gives
// 0, 1, 2, 3. nseg must be at least 1 because it divides.
static std::vector<double> uniformBreakpoints(const double range[2], int nseg) {
    std::vector<double> brk(at(nseg) + 1);
    for (int i = 0; i <= nseg; i++) brk[at(i)] = range[0] + i * (range[1] - range[0]) / nseg;
    return brk;
}

int srfit2CalcGeneralFlexSurf(const MeshData& mesh, int n, const int* list, const double centre[3],
                              const LocalAxis& axis, int degu, int degv, int nsegu, int nsegv,
                              const PolySrf& poly, int* made, Bsf* surface) {
    TraceFrame trace(kTraceGeneral, "srfit2CalcGeneralFlexSurf");
    *made = 0;
    // *made is already cleared; the old surface is released and reset, so every early return
    // leaves an empty surface.
    cagdFreBsf(surface);
    *surface = Bsf{};
    // Room for three vertices per loop; at least one entry so that data() is usable when n is zero
    // or negative.
    const int cap = 3 * std::max(n, 0);
    std::vector<int> verts(at(std::max(cap, 1)));
    int nv = 0;
    int status = polyGetLoopSetVrtx(mesh, n, list, cap, &nv, verts.data());
    if (status != 0) {
        traceError(kTraceGeneral, status);
        return status;
    }
    // The rows of frame are axis0, axis1 and axis2, the layout both surface builders take.
    double frame[3][3];
    for (int c = 0; c < 3; c++) {
        frame[0][c] = axis.axis0[c];
        frame[1][c] = axis.axis1[c];
        frame[2][c] = axis.axis2[c];
    }
    std::vector<double> pnts;
    double urange[2], vrange[2];
    frameExtents(mesh, nv, verts, centre, axis, &pnts, urange, vrange);
    // Eight or more distinct vertices get the least-squares fit; seven or fewer get a plane.
    if (nv > kFewVertices) {
        // The segment counts are checked only here, because only the breakpoints divide by them.
        if (nsegu < 1 || nsegv < 1) {
            traceError(kTraceGeneral, 1);
            return 1;
        }
        const std::vector<double> brku = uniformBreakpoints(urange, nsegu);
        const std::vector<double> brkv = uniformBreakpoints(vrange, nsegv);
        std::vector<double> dist(at(nv), 0.0);
        // Each direction gets continuity one below its degree and nsegu + 1 or nsegv + 1
        // breakpoints.
        status =
            cagdCreBaseBsf(nv, pnts.data(), centre, frame, urange, vrange, 1.0, 1.0, degu, degu - 1,
                           degv, degv - 1, nsegu + 1, brku.data(), nsegv + 1, brkv.data(),
                           kGuideWeight, poly.type, poly.coef, made, surface, dist.data());
        if (status != 0) {
            traceError(kTraceGeneral, status);
            return status;
        }
        // A fit that succeeds but makes nothing returns 0 before the widening, which would read
        // breakpoints the empty surface does not have.
        if (*made == 0) return 0;
    } else {
        traceInt("**few_polygon_pntnum=", nv);
        // The extents are widened by half their span at each end: a u range [2, 6] has du 2, so
        // the plane covers [0, 8].
        const double du = 0.5 * (urange[1] - urange[0]), dv = 0.5 * (vrange[1] - vrange[0]);
        const double ur[2] = {urange[0] - du, urange[1] + du};
        const double vr[2] = {vrange[0] - dv, vrange[1] + dv};
        status = cagdCreGeneralPlane(centre, frame, ur, vr, made, surface);
        if (status != 0) {
            traceError(kTraceGeneral, status);
            return status;
        }
    }
    // The widening reads the first and last breakpoints of whichever surface was made.
    const double u0 = surface->brku.front(), u1 = surface->brku.back();
    const double v0 = surface->brkv.front(), v1 = surface->brkv.back();
    const double ur[2] = {u0 - kWiden * (u1 - u0), u1 + kWiden * (u1 - u0)};
    const double vr[2] = {v0 - kWiden * (v1 - v0), v1 + kWiden * (v1 - v0)};
    status = cagdExpandBsf(ur, vr, surface);
    // A failed widening is reported and returned, with the surface still made.
    if (status != 0) traceError(kTraceGeneral, status);
    return status;
}

// ---------------------------------------------------------------------------------------------
// The greedy loop.

// The union's acceptance: area-weighted RMS angle, mean and largest distance over the measured
// polygons. Returns true when the merge is rejected.
static bool rejects(const PolygonProp& prop, const std::vector<int>& list,
                    const std::vector<double>& dist, const std::vector<double>& angle,
                    double baseang, double basetol, double maxdistol) {
    // list, dist and angle are parallel: entry i belongs to polygon list[i].
    const int P = static_cast<int>(list.size());
    double s = 0.0, a = 0.0, dsum = 0.0, dmax = 0.0;
    int nang = 0, ndist = 0;
    for (int i = 0; i < P; i++) {
        const double ang = angle[at(i)];
        if (measured(ang)) {
            const double ar = prop.area[at(list[at(i)])];
            // The angle test is area-weighted: areas 1 and 3 with angles 2 and 0 give s 4 and a 4,
            // so an RMS of 1.
            s += ar * ang * ang;
            a += ar;
            nang++;
        }
        const double d = dist[at(i)];
        if (measured(d)) {
            dsum += std::fabs(d);
            dmax = std::max(dmax, std::fabs(d));
            ndist++;
        }
    }
    // A union with no measured angle or no measured distance is always rejected.
    if (nang == 0 || ndist == 0) return true;
    // A total area of zero gives an RMS of 0, so the angle test then passes.
    const double ru = a > 1e-100 ? std::sqrt(s / a) : 0.0;
    if (ru > baseang) return true;
    // The mean distance is a plain mean over the measured distances, with no area weight; the
    // largest distance is checked last.
    if (dsum / ndist > basetol) return true;
    return dmax > maxdistol;
}

// The steps of the simple-surface loop: distance and angle tests on the union, the merged-away
// surface kept, and the refit by the general flex surface with J's degrees and J's u segment
// count both ways, made only when J's surface has non-zero degrees and u segments.
static PairLoopSteps simpleSteps(const MeshData& mesh, const PolygonProp& prop, double basetol,
                                 double baseang, double maxdistol, const Bsf* surfaces) {
    PairLoopSteps steps;
    // The lambda holds prop by reference, so the steps must not outlive the caller's prop. Note
    // that rejects takes baseang before basetol.
    steps.rejects = [&prop, basetol, baseang, maxdistol](
                        const std::vector<int>& list, int, const std::vector<double>& dist,
                        const std::vector<double>& angle, int, int) {
        return rejects(prop, list, dist, angle, baseang, basetol, maxdistol);
    };
    // The surface of the merged-away region S is left in the table for its owner to release.
    steps.releaseMerged = false;
    // A refit is tried only when J's surface has non-zero degrees both ways and a non-zero u
    // segment count.
    steps.refits = [surfaces](int J) {
        const Bsf& sj = surfaces[J];
        return sj.mu != 0 && sj.mv != 0 && sj.nsgmu != 0;
    };
    // J's u segment count is used in both directions; q supplies the union's frame and its
    // polynomial height surface.
    steps.fit = [&mesh, surfaces](int J, const std::vector<int>& list, const PolyProxy& q,
                                  int* made, Bsf* fresh) {
        const Bsf& sj = surfaces[J];
        return srfit2CalcGeneralFlexSurf(mesh, static_cast<int>(list.size()), list.data(), q.centre,
                                         q.axis, sj.mu, sj.mv, sj.nsgmu, sj.nsgmu, q.surf, made,
                                         fresh);
    };
    return steps;
}

int srfit2MergeRegionSimpleSurf2(const MeshData& mesh, const PolygonProp& prop, int npair,
                                 const RegionPair* pairs, unsigned char* open,
                                 const double* relation, double basetol, double baseang,
                                 double maxdistol, double maxangtol, int nreg,
                                 const RegionProp* rprop, const PolygonSet& set, uint8_t* regflg,
                                 PolyProxy* proxies, Bsf* surfaces, int* map, double* weights) {
    TraceFrame trace(kTraceLoop, "srfit2MergeRegionSimpleSurf2");
    // basetol, baseang and maxdistol reach the loop only through the steps; maxangtol caps the
    // relation values the loop takes.
    return mergeLoopRun(mesh, prop, npair, pairs, open, relation, maxangtol, nreg, rprop, set,
                        regflg, proxies, surfaces, map, weights,
                        simpleSteps(mesh, prop, basetol, baseang, maxdistol, surfaces));
}

// ---------------------------------------------------------------------------------------------
// The driver and the entry.

// The driver's work on its private tables: the polygon set, the region properties and flatness,
// the region pairs, the must-not-merge marks, the relation values, then the merge loop. Returns 0
// or the first failing status.
static int runDriver(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                     double basetol, double baseang, double maxdistol, double maxangtol, int nreg,
                     uint8_t* regflg, PolyProxy* proxies, Bsf* surfaces, int* map,
                     double* weights) {
    // Each table is built from the ones before it; the first non-zero status returns at once, and
    // the vectors free themselves.
    PolygonSet set;
    int status = srfitGenPolygonSet(mesh.loop.num, nreg, map, &set);
    if (status != 0) return status;
    // Indexed by region number 1..nreg; entry 0 stays unused.
    std::vector<RegionProp> rprop(at(nreg) + 1, RegionProp{});
    std::vector<double> flatness(at(nreg) + 1, 0.0);
    status = srfitCalcBaseRegionProp(mesh, prop, nreg, regflg, set, rprop.data());
    // Flatness is computed only when the base properties succeeded.
    if (status == 0)
        status =
            srfitCalcFlatRegionProp(mesh, prop, nreg, regflg, set, rprop.data(), flatness.data());
    if (status != 0) return status;
    // Room for 16 pairs per region plus one, e.g. 161 for nreg 10; more pairs than that fail the
    // pair listing.
    const int capacity = 16 * nreg + 1;
    std::vector<RegionPair> pairs(at(capacity), RegionPair{0, 0});
    int npair = 0;
    status = srfitGenPairRegion(mesh, nreg, regflg, map, capacity, &npair, pairs.data());
    if (status != 0) return status;
    // Each table has at least one entry so that data() is usable with no pairs; open is filled by
    // the relation step from the marks.
    std::vector<unsigned char> marks(at(std::max(npair, 1)), 0), open(at(std::max(npair, 1)), 0);
    std::vector<double> relation(at(std::max(npair, 1)), 0.0);
    status = srfitFindNotPairing2(mesh, emarks, nreg, regflg, rprop.data(), map, npair,
                                  pairs.data(), flatness.data(), marks.data());
    if (status == 0)
        status = srfitCalcRelationValueFlexSurf(mesh, prop, regflg, rprop.data(), set, surfaces,
                                                npair, pairs.data(), marks.data(), open.data(),
                                                relation.data());
    if (status != 0) return status;
    traceInt("start_region=", liveCount(nreg, regflg));
    status = srfit2MergeRegionSimpleSurf2(
        mesh, prop, npair, pairs.data(), open.data(), relation.data(), basetol, baseang, maxdistol,
        maxangtol, nreg, rprop.data(), set, regflg, proxies, surfaces, map, weights);
    if (status != 0) return status;
    // mergeQueueEndFlags rebuilds the flags from the map and returns the count of regions in use.
    traceInt("end_region=", mergeQueueEndFlags(mesh, nreg, map, regflg));
    return 0;
}

int srfit2MergeRegionSimpleSurf(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                                double basetol, double baseang, double maxdistol, double maxangtol,
                                int nreg, uint8_t* regflg, PolyProxy* proxies, Bsf* surfaces,
                                int* map, double* weights) {
    TraceFrame trace(kTraceDriver, "srfit2MergeRegionSimpleSurf");
    traceReal("basetol=", basetol);
    traceReal("baseang=", baseang);
    traceReal("maxangtol=", maxangtol);
    int status = 0;
    // A bad_alloc from any table here or deeper becomes kSimpleMergeAlloc instead of escaping.
    try {
        status = runDriver(mesh, prop, emarks, basetol, baseang, maxdistol, maxangtol, nreg, regflg,
                           proxies, surfaces, map, weights);
    } catch (const std::bad_alloc&) {
        status = kSimpleMergeAlloc;
    }
    if (status != 0) traceError(kTraceDriver, status);
    return status;
}

int srfit3GenMergeRegion2(const MeshData& mesh, const PolygonProp& prop, const uint8_t* edgemark,
                          uint8_t* edgemark2, const SegParam& seg, int nreg, uint8_t* regflg,
                          int* map, PolyProxy* proxies, Bsf* surfaces) {
    TraceFrame trace(kTraceEntry, "srfit3GenMergeRegion2");
    // A negative nreg is refused before any table is sized by it.
    if (nreg < 0) {
        traceError(kTraceEntry, 1);
        return 1;
    }
    traceInt("number_of_region=", liveCount(nreg, regflg));
    traceInt("numregion=", nreg);
    int status = 0;
    try {
        // An edge's word is its edgemark byte plus kSecondMark when edgemark2 is set: byte 3 with
        // the second mark gives 0x1003.
        std::vector<int> words(at(std::max(mesh.edge.num, 1)), 0);
        for (int e = 0; e < mesh.edge.num; e++)
            words[at(e)] = edgemark[e] + (edgemark2[e] != 0 ? kSecondMark : 0);
        // weights is local, so the per-loop errors the loop writes last only for this call.
        std::vector<double> weights(at(std::max(mesh.loop.num, 1)), 0.0);
        // The maximum angle tolerance is twice seg.minangtol, e.g. 2 for 1.
        status = srfit2MergeRegionSimpleSurf(mesh, prop, words.data(), seg.mindistol, seg.minangtol,
                                             seg.maxdistol, 2.0 * seg.minangtol, nreg, regflg,
                                             proxies, surfaces, map, weights.data());
    } catch (const std::bad_alloc&) {
        status = kSimpleMergeAlloc;
    }
    if (status != 0) traceError(kTraceEntry, status);
    return status;
}
