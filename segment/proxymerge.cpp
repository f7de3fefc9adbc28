/*
 * Fits a local frame, extents and flatness to each flagged region, then decides which neighbouring
 * region pairs may merge, scores how well the smaller region of each pair fits the larger one's
 * proxy, and hands the pairs to a merge loop. mergeRegions runs a fixed order: group loops by
 * region into a PolygonSet, base properties, flatness (flex path only), pairs from
 * srfitGenPairRegion, must-not-merge marks, relation values, then the merge loop and a flag
 * rebuild. The step arrays are filled once per call and shared by index: rprop and flatness by
 * region number, marks, done and value by pair position. The quadric and flex paths differ only in
 * the flatness step, the extra flat-pair test, the proxy measured against and the merge loop
 * called.
 */
#include "segment/proxymerge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "mesh/loopgeom.h"
#include "mesh/walk.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "segment/mergeloop.h"
#include "segment/polyextent.h"

// Frame numbers for TraceFrame and traceError; the two mark routines share one, as do the two
// relation routines and the two flex entry points.
static constexpr int kTraceBaseProp = 26500;
static constexpr int kTraceFlatProp = 26505;
static constexpr int kTraceNotPair = 26229;
static constexpr int kTraceRelation = 26331;
static constexpr int kTraceMergePoly = 26225;
static constexpr int kTraceMergeFlex = 26235;
static constexpr int kTraceExtra = 27129;
static constexpr double kPi = 3.14159265358979323846;
// Marks a distance or angle that the error routine did not give.
static constexpr double kNoValue = -1.0;
// Largest angle between the normals of two regions that may merge; the same for two flat ones.
static constexpr double kNormalAngle = 30.0;
static constexpr double kFlatAngle = 2.5;

// The angle in degrees of a line cosine c (|c|): 0 when c reaches 1.
static double lineAngle(double c) {
    // Rounding can push the dot of two unit vectors to 1 or slightly above, where acos would give
    // NaN, so that case maps to 0; for example c = 0.5 gives 60 degrees.
    return c < 1.0 ? std::acos(c) * 180.0 / kPi : 0.0;
}

// Number of groups of the set (ngroup + 1 entries).
static int groupCount(const PolygonSet& set) {
    // Taking the smaller of the two sizes keeps later indexing of both start and count in range;
    // an empty set gives 0, which callers needing nreg + 1 groups reject.
    return static_cast<int>(std::min(set.start.size(), set.count.size()));
}

// Copies the polygons of group i of set into list. Returns 0; 1 when they exceed the loop count.
static int srfitExtraPolygon(const MeshData& mesh, const PolygonSet& set, int i,
                             std::vector<int>* list) {
    TraceFrame trace(kTraceExtra, "srfitExtraPolygon");
    list->clear();
    const int c = set.count[static_cast<size_t>(i)];
    // The count is checked before any element is read; list was cleared first, so it stays empty
    // when 1 is returned.
    if (c > mesh.loop.num) {
        traceError(kTraceExtra, 1);
        return 1;
    }
    const int s = set.start[static_cast<size_t>(i)];
    // Group i occupies the slice [s, s + c) of the flat set.list.
    list->assign(set.list.begin() + s, set.list.begin() + s + c);
    return 0;
}

int srfitCalcBaseRegionExtent(const MeshData& mesh, const PolygonProp& prop, int n,
                              const int* loops, double origin[3], LocalAxis* frame,
                              double range[3][2], double* area) {
    const int capacity = 3 * std::max(0, n);
    std::vector<int> vrtx(static_cast<size_t>(capacity));
    int nv = 0;
    int status = polyGetLoopSetVrtx(mesh, n, loops, capacity, &nv, vrtx.data());
    if (status != 0) return status;
    // The frame step takes the same vertices: gathered once.
    status =
        n > 0 ? polySmoothBoundLineOfCorners(mesh, prop, n, loops, nv, vrtx.data(), origin, frame)
              : polySmoothBoundLine(mesh, prop, n, loops, origin, frame);
    if (status != 0) return status;
    std::vector<double> local(3 * static_cast<size_t>(nv));
    // Each distinct vertex is projected onto the three frame axes, so local holds frame
    // coordinates: if v - origin is (1, 2, 0) and axis0 is (1, 0, 0), the first local coordinate
    // is 1.
    for (int k = 0; k < nv; k++) {
        const MeshVrtx& v = mesh.vrtx.list[static_cast<size_t>(vrtx[static_cast<size_t>(k)])];
        const double d[3] = {v.x - origin[0], v.y - origin[1], v.z - origin[2]};
        local[3 * static_cast<size_t>(k)] = mathVecDot3(d, frame->axis0);
        local[3 * static_cast<size_t>(k) + 1] = mathVecDot3(d, frame->axis1);
        local[3 * static_cast<size_t>(k) + 2] = mathVecDot3(d, frame->axis2);
    }
    status = pntsCalcMinMax(nv, local.data(), range);
    if (status != 0) return status;
    double sum = 0.0;
    // The area comes from the stored per-loop areas rather than from the projected vertices, so it
    // does not depend on the frame.
    for (int j = 0; j < n; j++) sum += prop.area[static_cast<size_t>(loops[j])];
    *area = sum;
    return 0;
}

int srfitCalcBaseRegionProp(const MeshData& mesh, const PolygonProp& prop, int nreg,
                            const unsigned char* flags, const PolygonSet& set, RegionProp* rprop) {
    TraceFrame trace(kTraceBaseProp, "srfitCalcBaseRegionProp");
    // The records are reset before the group check, so they read as zero even when 1 is returned.
    for (int i = 0; i <= nreg; i++) rprop[i] = RegionProp{};
    // Regions are numbered 1..nreg, so group 0 plus nreg groups are needed.
    if (groupCount(set) < nreg + 1) {
        traceError(kTraceBaseProp, 1);
        return 1;
    }
    std::vector<int> list;
    for (int i = 1; i <= nreg; i++) {
        // Unflagged regions keep the zero record; the steps in this file test flags before reading
        // rprop.
        if (flags[i] == 0) continue;
        int status = srfitExtraPolygon(mesh, set, i, &list);
        double origin[3], range[3][2], area = 0.0;
        LocalAxis frame{};
        // A failed copy skips the extent, so its status reaches the single error exit below.
        if (status == 0)
            status = srfitCalcBaseRegionExtent(mesh, prop, static_cast<int>(list.size()),
                                               list.data(), origin, &frame, range, &area);
        if (status != 0) {
            traceError(kTraceBaseProp, status);
            return status;
        }
        RegionProp& r = rprop[i];
        for (int a = 0; a < 3; a++) {
            r.origin[a] = origin[a];
            r.axisX[a] = frame.axis0[a];
            r.axisY[a] = frame.axis1[a];
            r.axisZ[a] = frame.axis2[a];
        }
        r.area = area;
        // Only the ranges along the first two axes are stored; the spread along axisZ is not kept.
        r.range0[0] = range[0][0];
        r.range0[1] = range[0][1];
        r.range1[0] = range[1][0];
        r.range1[1] = range[1][1];
    }
    return 0;
}

int srfitCalcFlatRegionProp(const MeshData& mesh, const PolygonProp& prop, int nreg,
                            const unsigned char* flags, const PolygonSet& set,
                            const RegionProp* rprop, double* flatness) {
    TraceFrame trace(kTraceFlatProp, "srfitCalcFlatRegionProp");
    for (int i = 0; i <= nreg; i++) flatness[i] = 0.0;
    const int ngroup = groupCount(set);
    // Bounded by the group count, so a short set leaves the remaining entries at 0 instead of
    // giving an error.
    for (int i = 1; i <= nreg && i < ngroup; i++) {
        const int c = set.count[static_cast<size_t>(i)];
        // Skipping empty groups also avoids dividing by a zero count.
        if (flags[i] == 0 || c == 0) continue;
        const int s = set.start[static_cast<size_t>(i)];
        double sum = 0.0;
        for (int k = 0; k < c; k++) {
            const int l = set.list[static_cast<size_t>(s + k)];
            // Loops that are not live add no angle but still count in the divisor c: angles 2 and
            // 4 with a third loop not live give (2 + 4) / 3 = 2.
            if (!meshLoopIn(mesh, l)) continue;
            // The normals are stored as float and widened to double for the dot product.
            const std::array<float, 3>& nf = prop.normal[static_cast<size_t>(l)];
            const double n[3] = {nf[0], nf[1], nf[2]};
            // fabs folds opposite-facing normals together: a normal at 178 degrees from axisZ
            // counts as 2.
            sum += lineAngle(std::fabs(mathVecDot3(n, rprop[i].axisZ)));
        }
        flatness[i] = sum / c;
    }
    return 0;
}

// The angle between the normals of regions a and b, or -1 when they count as parallel.
static double normalAngle(const RegionProp* rprop, int a, int b) {
    const double c = std::fabs(mathVecDot3(rprop[a].axisZ, rprop[b].axisZ));
    // Unlike lineAngle, c of 1 or more yields -1, which is below every positive threshold, so
    // parallel normals never set an angle mark.
    return c < 1.0 ? std::acos(c) * 180.0 / kPi : -1.0;
}

// Whether region number r is a flagged region 1..nreg.
static bool flaggedRegion(int r, int nreg, const unsigned char* flags) {
    // The bounds are tested before flags is indexed, which excludes 0 (no region) and out-of-range
    // map values.
    return r >= 1 && r <= nreg && flags[r] != 0;
}

// The passes shared by both mark routines; flatness null for the first.
static void findNotPairing(const MeshData& mesh, const int* emarks, int nreg,
                           const unsigned char* flags, const RegionProp* rprop, const int* map,
                           int npair, const RegionPair* pairs, const double* flatness,
                           unsigned char* marks) {
    // Every pair starts unmarked, so the passes below only ever add marks.
    for (int j = 0; j < npair; j++) marks[j] = 0;
    if (npair <= 0) return;
    // Pair positions ordered by (a, b), equal pairs in list order: the first match of a key is
    // the first position of its run.
    std::vector<int> order(static_cast<size_t>(npair));
    std::iota(order.begin(), order.end(), 0);
    // Lexicographic on (a, b); the lower_bound predicate below has to use the same order.
    auto less = [&](int x, int y) {
        return pairs[x].a != pairs[y].a ? pairs[x].a < pairs[y].a : pairs[x].b < pairs[y].b;
    };
    std::stable_sort(order.begin(), order.end(), less);
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[static_cast<size_t>(e)];
        // Only edges that carry both the edge flag and a per-edge mark can forbid a pair.
        if (g.flag == 0 || emarks[e] == 0) continue;
        // A side loop of 0 or less, or one that is not live, leaves no two regions to separate.
        if (g.loopA <= 0 || g.loopB <= 0 || !meshLoopIn(mesh, g.loopA) ||
            !meshLoopIn(mesh, g.loopB))
            continue;
        const int ra = map[g.loopA], rb = map[g.loopB];
        if (ra == rb || !flaggedRegion(ra, nreg, flags) || !flaggedRegion(rb, nreg, flags))
            continue;
        // The key puts the smaller number first, as the pair list does (b > a): regions 7 and 3
        // look up (3, 7).
        const RegionPair key{std::min(ra, rb), std::max(ra, rb)};
        // The value argument is never read; the predicate compares the pair at x with the captured
        // key, so the search stops at the first position not less than key.
        auto it = std::lower_bound(order.begin(), order.end(), -1, [&](int x, int) {
            return pairs[x].a != key.a ? pairs[x].a < key.a : pairs[x].b < key.b;
        });
        // A key that is not in the list marks nothing.
        if (it != order.end() && pairs[*it].a == key.a && pairs[*it].b == key.b) marks[*it] = 1;
    }
    // This pass ignores edges and marks pairs whose region normals are more than kNormalAngle
    // apart: a dot of 0.8 gives about 36.9 degrees and is marked, while 0.9 gives about 25.8 and
    // is not.
    for (int j = 0; j < npair; j++) {
        const int a = pairs[j].a, b = pairs[j].b;
        if (!flaggedRegion(a, nreg, flags) || !flaggedRegion(b, nreg, flags)) continue;
        const double angle = normalAngle(rprop, a, b);
        if (angle > kNormalAngle) marks[j] = 1;
    }
    // The quadric path stops here; the flex path adds the flat-region test.
    if (flatness == nullptr) return;
    for (int j = 0; j < npair; j++) {
        const int a = pairs[j].a, b = pairs[j].b;
        if (!flaggedRegion(a, nreg, flags) || !flaggedRegion(b, nreg, flags)) continue;
        // Only pairs of two nearly planar regions get the stricter limit, so two flat patches
        // meeting at a 5-degree crease stay apart, while curved regions are held only to the
        // 30-degree test.
        if (flatness[a] > kFlatAngle || flatness[b] > kFlatAngle) continue;
        if (normalAngle(rprop, a, b) > kFlatAngle) marks[j] = 1;
    }
}

int srfitFindNotPairing(const MeshData& mesh, const int* emarks, int nreg,
                        const unsigned char* flags, const RegionProp* rprop, const int* map,
                        int npair, const RegionPair* pairs, unsigned char* marks) {
    TraceFrame trace(kTraceNotPair, "srfitFindNotPairing");
    // A null flatness selects the two-pass form.
    findNotPairing(mesh, emarks, nreg, flags, rprop, map, npair, pairs, nullptr, marks);
    return 0;
}

int srfitFindNotPairing2(const MeshData& mesh, const int* emarks, int nreg,
                         const unsigned char* flags, const RegionProp* rprop, const int* map,
                         int npair, const RegionPair* pairs, const double* flatness,
                         unsigned char* marks) {
    TraceFrame trace(kTraceNotPair, "srfitFindNotPairing2");
    findNotPairing(mesh, emarks, nreg, flags, rprop, map, npair, pairs, flatness, marks);
    return 0;
}

// The relation values of both proxy kinds; exactly one of proxies and surfaces is not null.
static void relationValues(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* flags, const RegionProp* rprop,
                           const PolygonSet& set, const PolyProxy* proxies,
                           const FlexProxy* surfaces, int npair, const RegionPair* pairs,
                           const unsigned char* marks, unsigned char* done, double* value) {
    // Each pair starts as not offered, which is what skipped or failed pairs keep.
    for (int j = 0; j < npair; j++) {
        done[j] = 0;
        value[j] = 0.0;
    }
    const int ngroup = groupCount(set);
    std::vector<double> dist, angle;
    for (int j = 0; j < npair; j++) {
        const int a = pairs[j].a, b = pairs[j].b;
        // Marked pairs and region numbers outside the set's groups are skipped before set.count is
        // indexed.
        if (marks[j] != 0 || a < 1 || b < 1 || a >= ngroup || b >= ngroup) continue;
        if (flags[a] == 0 || flags[b] == 0) continue;
        // The smaller region by area is measured against the larger one's proxy, and ties take a:
        // with areas 4 and 10, region a's polygons are measured against b's proxy.
        const int small = rprop[a].area <= rprop[b].area ? a : b;
        const int large = small == a ? b : a;
        const int n = set.count[static_cast<size_t>(small)];
        const int* list = set.list.data() + set.start[static_cast<size_t>(small)];
        // kNoValue is pre-filled so that entries the error routine leaves unset read as unmeasured
        // below.
        dist.assign(static_cast<size_t>(n), kNoValue);
        angle.assign(static_cast<size_t>(n), kNoValue);
        int status;
        if (proxies != nullptr) {
            const PolyProxy& p = proxies[large];
            status = srfitCalcErrorPolySetSrf(mesh, prop, n, list, p.centre, p.axis, p.surf,
                                              dist.data(), angle.data());
        } else {
            status = srfitCalcErrorFlexSurf(mesh, prop, n, list, surfaces[large], dist.data(),
                                            angle.data());
        }
        // A failing measurement leaves this pair at done 0 and value 0, and the status is not
        // passed on.
        if (status != 0) continue;
        double weighted = 0.0, area = 0.0;
        int measured = 0;
        for (int k = 0; k < n; k++) {
            const double ang = angle[static_cast<size_t>(k)];
            if (ang < 0.0) continue;  // left unmeasured
            const double w = prop.area[static_cast<size_t>(list[k])];
            // This builds an area-weighted RMS of the angle: angles 2 and 4 on areas 1 and 3 give
            // sqrt((4*1 + 16*3) / 4) = sqrt(13), about 3.61.
            weighted += ang * ang * w;
            area += w;
            measured++;
        }
        // Without one measured polygon the pair has no relation value and is not offered.
        if (measured == 0) continue;
        // When the measured polygons have no area, the pair is still offered, with value 0.
        value[j] = area > 1e-100 ? std::sqrt(weighted / area) : 0.0;
        done[j] = 1;
    }
}

int srfitCalcRelationValuePolySurf(const MeshData& mesh, const PolygonProp& prop,
                                   const unsigned char* flags, const RegionProp* rprop,
                                   const PolygonSet& set, const PolyProxy* proxies, int npair,
                                   const RegionPair* pairs, const unsigned char* marks,
                                   unsigned char* done, double* value) {
    TraceFrame trace(kTraceRelation, "srfitCalcRelationValuePolySurf");
    relationValues(mesh, prop, flags, rprop, set, proxies, nullptr, npair, pairs, marks, done,
                   value);
    return 0;
}

int srfitCalcRelationValueFlexSurf(const MeshData& mesh, const PolygonProp& prop,
                                   const unsigned char* flags, const RegionProp* rprop,
                                   const PolygonSet& set, const FlexProxy* surfaces, int npair,
                                   const RegionPair* pairs, const unsigned char* marks,
                                   unsigned char* done, double* value) {
    TraceFrame trace(kTraceRelation, "srfitCalcRelationValueFlexSurf");
    relationValues(mesh, prop, flags, rprop, set, nullptr, surfaces, npair, pairs, marks, done,
                   value);
    return 0;
}

// Clears flags 0..nreg and sets every number 1..nreg that a loop 1..nloop-1 carries; returns
// their number.
static int rebuildFlags(const MeshData& mesh, int nreg, const int* map, unsigned char* flags) {
    // The counts are indexed by region number; map values outside 0..nreg are ignored, and loop 0
    // is never counted.
    std::vector<int> count(static_cast<size_t>(nreg) + 1, 0);
    for (int l = 1; l < mesh.loop.num; l++)
        if (map[l] >= 0 && map[l] <= nreg) count[static_cast<size_t>(map[l])]++;
    int n = 0;
    for (int i = 0; i <= nreg; i++) flags[i] = 0;
    for (int i = 1; i <= nreg; i++) {
        if (count[static_cast<size_t>(i)] == 0) continue;
        // A number that no loop carries loses its flag; a number that was unflagged before gains
        // one as long as some loop carries it.
        flags[i] = 1;
        n++;
    }
    return n;
}

// Both drivers; surfaces null for the quadric one.
static int mergeRegions(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                        double basetol, double baseang, double distlimit, double maxangtol,
                        int nreg, unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                        int* map, double* weights) {
    // Whether surfaces is given selects the flex path in every step below.
    const bool flex = surfaces != nullptr;
    traceReal("basetol=", basetol);
    traceReal("baseang=", baseang);
    traceReal("maxangtol=", maxangtol);
    // A negative count is rejected before nr and capacity are formed from it.
    if (nreg < 0) return 1;
    const size_t nr = static_cast<size_t>(nreg) + 1;
    std::vector<RegionProp> rprop(nr, RegionProp{});
    // The product 16 * nreg + 1 is computed in long long, and it is cast back to int when it is
    // passed to the pair builder.
    const long long capacity = 16LL * nreg + 1;
    PolygonSet set;
    int status = srfitGenPolygonSet(mesh.loop.num, nreg, map, &set);
    if (status != 0) return status;
    // Each later step runs only while status is 0, so the first failure skips the rest but still
    // reaches the free at the end.
    status = srfitCalcBaseRegionProp(mesh, prop, nreg, flags, set, rprop.data());
    std::vector<double> flatness;
    if (status == 0 && flex) {
        flatness.assign(nr, 0.0);
        status =
            srfitCalcFlatRegionProp(mesh, prop, nreg, flags, set, rprop.data(), flatness.data());
    }
    std::vector<RegionPair> pairs;
    int npair = 0;
    if (status == 0) {
        pairs.assign(static_cast<size_t>(capacity), RegionPair{});
        status = srfitGenPairRegion(mesh, nreg, flags, map, static_cast<int>(capacity), &npair,
                                    pairs.data());
    }
    if (status == 0) {
        // These arrays are sized to npair, the number of pairs actually written, not to the
        // capacity.
        std::vector<unsigned char> marks(static_cast<size_t>(npair), 0);
        std::vector<unsigned char> done(static_cast<size_t>(npair), 0);
        std::vector<double> value(static_cast<size_t>(npair), 0.0);
        if (flex) {
            // Marks have to be computed before the relation values, which skip marked pairs.
            srfitFindNotPairing2(mesh, emarks, nreg, flags, rprop.data(), map, npair, pairs.data(),
                                 flatness.data(), marks.data());
            srfitCalcRelationValueFlexSurf(mesh, prop, flags, rprop.data(), set, surfaces, npair,
                                           pairs.data(), marks.data(), done.data(), value.data());
        } else {
            srfitFindNotPairing(mesh, emarks, nreg, flags, rprop.data(), map, npair, pairs.data(),
                                marks.data());
            srfitCalcRelationValuePolySurf(mesh, prop, flags, rprop.data(), set, proxies, npair,
                                           pairs.data(), marks.data(), done.data(), value.data());
        }
        int nflag = 0;
        // This counts the flagged regions before the merge, for the trace line only.
        for (int i = 1; i <= nreg; i++)
            if (flags[i] != 0) nflag++;
        traceInt(flex ? "start_region=" : "fragmentnum=", nflag);
        if (flex)
            status = srfitMergeRegionFlexSurf2(mesh, prop, npair, pairs.data(), done.data(),
                                               value.data(), basetol, baseang, distlimit, maxangtol,
                                               nreg, rprop.data(), set, flags, proxies, surfaces,
                                               map, weights);
        else
            status = srfitMergeRegionPolySurf1(mesh, prop, npair, pairs.data(), done.data(),
                                               value.data(), basetol, baseang, maxangtol, nreg,
                                               rprop.data(), set, flags, proxies, map, weights);
        // Flags are rebuilt only after a successful merge; on failure they stay as the merge loop
        // left them.
        if (status == 0) {
            const int nend = rebuildFlags(mesh, nreg, map, flags);
            if (flex) traceInt("end_region=", nend);
        }
    }
    // The set owns storage, so it is freed on every path after it was built.
    srfitFrePolygonSet(&set);
    return status;
}

int srfitMergeRegionPolySurf(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             double basetol, double baseang, double maxangtol, int nreg,
                             unsigned char* flags, PolyProxy* proxies, int* map, double* weights) {
    TraceFrame trace(kTraceMergePoly, "srfitMergeRegionPolySurf");
    // A distance limit of 0.0 and null surfaces select the quadric path; the limit is not passed
    // on to srfitMergeRegionPolySurf1.
    const int status = mergeRegions(mesh, prop, emarks, basetol, baseang, 0.0, maxangtol, nreg,
                                    flags, proxies, nullptr, map, weights);
    if (status != 0) traceError(kTraceMergePoly, status);
    return status;
}

// The flex driver under the trace frame of the given routine name (both entry points run the
// same pass).
static int mergeRegionsFlex(const char* name, const MeshData& mesh, const PolygonProp& prop,
                            const int* emarks, double basetol, double baseang, double distlimit,
                            double maxangtol, int nreg, unsigned char* flags, PolyProxy* proxies,
                            FlexProxy* surfaces, int* map, double* weights) {
    TraceFrame trace(kTraceMergeFlex, name);
    // With null surfaces mergeRegions would silently take the quadric path, so the flex entry
    // points return 1 instead.
    if (surfaces == nullptr) {
        traceError(kTraceMergeFlex, 1);
        return 1;
    }
    const int status = mergeRegions(mesh, prop, emarks, basetol, baseang, distlimit, maxangtol,
                                    nreg, flags, proxies, surfaces, map, weights);
    if (status != 0) traceError(kTraceMergeFlex, status);
    return status;
}

int srfitMergeRegionFlexSurf(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             double basetol, double baseang, double distlimit, double maxangtol,
                             int nreg, unsigned char* flags, PolyProxy* proxies,
                             FlexProxy* surfaces, int* map, double* weights) {
    // This differs from srfit2MergeRegionFlexSurf only in the name of the trace frame.
    return mergeRegionsFlex("srfitMergeRegionFlexSurf", mesh, prop, emarks, basetol, baseang,
                            distlimit, maxangtol, nreg, flags, proxies, surfaces, map, weights);
}

int srfit2MergeRegionFlexSurf(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                              double basetol, double baseang, double distlimit, double maxangtol,
                              int nreg, unsigned char* flags, PolyProxy* proxies,
                              FlexProxy* surfaces, int* map, double* weights) {
    return mergeRegionsFlex("srfit2MergeRegionFlexSurf", mesh, prop, emarks, basetol, baseang,
                            distlimit, maxangtol, nreg, flags, proxies, surfaces, map, weights);
}
