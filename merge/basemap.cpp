/*
 * Chooses base regions among the mesh's regions, each of which has a fitted surface, and maps
 * every polygon of a base region to its region in a per-polygon base map. The init step flags
 * regions whose ratio beats every near region, then lets each shape group vote by area. The add
 * step repeats a cycle: rebuild the base map, fill blank polygons through
 * superFillBlankRegionSurfProxy, mark regions for deletion with superMapDelBaseRegion2, add
 * regions with superAddBaseRegion3 along with their whole shape group. The grow step adds the
 * highest-ratio regions until base area reaches a share of the total. The near-point search behind
 * the deletion check moves a point toward several B-spline surfaces at once.
 */
#include "merge/basemap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "mesh/limits.h"
#include "mesh/star.h"
#include "mesh/walk.h"
#include "numerics/geometry.h"
#include "numerics/index.h"
#include "numerics/sort.h"
#include "runtime/trace.h"

namespace {

// Trace numbers opened by the routines below; the add and grow steps share one.
constexpr int kTraceInitBase = 30206;
constexpr int kTraceInitBase3 = 30232;
constexpr int kTraceAddBase = 30221;
constexpr int kTraceGrowBase = 30221;
constexpr int kTraceDelBase = 30238;
constexpr int kTraceAddBase3 = 30208;
constexpr int kTraceCombine = 30255;
constexpr int kTraceNearPoint = 26633;

// Iterations of the add step and passes of the grow step.
constexpr int kMaxAddLoops = 256;
// After this many passes the grow step returns 0 even when the base area is still below target or
// blank polygons remain.
constexpr int kMaxGrowPasses = 2;

// Ranking key of region r, indexed 1..numregion; the init, add and grow steps all prefer the
// larger value.
double ratioOf(const double* area, const double* curv, int r) {
    return superRegionRatio(area[r], curv[r]);
}

// The base map from the base flags: every polygon of a base region gets its number.
void baseMapFromFlags(const MeshData& mesh, int numregion, const PolygonSet& regset,
                      const uint8_t* base, int* basemap) {
    // All entries are zeroed, index 0 included, so polygons of non-base regions read 0 (blank). A
    // polygon listed under two base regions keeps the later region's number.
    for (int l = 0; l < mesh.loop.num; l++) basemap[l] = 0;
    for (int r = 1; r <= numregion; r++) {
        if (!base[r]) continue;
        for (int k = 0; k < regset.count[at(r)]; k++)
            basemap[regset.list[at(regset.start[at(r)] + k)]] = r;
    }
}

// Counts polygons 1..num-1 whose flag is nonzero and that are still unmapped; index 0 is skipped.
int countBlankLive(const MeshData& mesh, const int* map) {
    int n = 0;
    for (int l = 1; l < mesh.loop.num; l++)
        if (mesh.loop.list[at(l)].flag != 0 && map[l] == 0) n++;
    return n;
}

// Parameter box of a surface widened by w x span at both ends.
void widenBox(const Bsf& s, double w, double box[4]) {
    // Empty breakpoint arrays give 0. An array too short to reach index nsgm gives a zero span, so
    // that direction of the box collapses to one value. Example: breakpoints 0..1 with w 0.1 give
    // the range -0.1 to 1.1.
    const double ua = s.brku.empty() ? 0.0 : s.brku[0];
    const double ub = s.brku.size() > at(s.nsgmu) ? s.brku[at(s.nsgmu)] : ua;
    const double va = s.brkv.empty() ? 0.0 : s.brkv[0];
    const double vb = s.brkv.size() > at(s.nsgmv) ? s.brkv[at(s.nsgmv)] : va;
    box[0] = ua - w * (ub - ua);
    box[1] = ub + w * (ub - ua);
    box[2] = va - w * (vb - va);
    box[3] = vb + w * (vb - va);
}

// A squared distance at or below 1e-100 returns exactly 0 instead of taking a root.
double distance3(const double a[3], const double b[3]) {
    double d2 = 0.0;
    for (int k = 0; k < 3; k++) d2 += (a[k] - b[k]) * (a[k] - b[k]);
    return d2 <= 1e-100 ? 0.0 : std::sqrt(d2);
}

// The near-point search over surfaces given by pointers (see superCalcNearPoint2).
int nearPoint(const double p[3], int nsurf, const Bsf* const* surf, double widen, int* found,
              double near[3], double (*uv)[2], double (*foot)[3], double* meandist) {
    // found stays 0 and near stays p unless at least one iteration is accepted.
    TraceFrame frame(kTraceNearPoint, "superCalcNearPoint2");
    *found = 0;
    for (int k = 0; k < 3; k++) near[k] = p[k];
    *meandist = 0.0;
    // The count is bounded by the fixed-size box and normal arrays below.
    if (nsurf < 1 || nsurf > kNearPointMaxSurf) {
        traceError(kTraceNearPoint, kStatusNearPointCount);
        return kStatusNearPointCount;
    }
    double box[kNearPointMaxSurf][4];
    double d0 = 0.0;
    // Each surface starts from the projection of p; d0 is the mean distance from p to those feet.
    for (int i = 0; i < nsurf; i++) {
        widenBox(*surf[i], widen, box[i]);
        int st = cagdProjPntBsfInit(*surf[i], p, uv[i], foot[i]);
        if (st == 0) st = cagdProjPntBsf(*surf[i], p, uv[i], foot[i]);
        if (st != 0) {
            traceError(kTraceNearPoint, st);
            return st;
        }
        d0 += distance3(p, foot[i]);
    }
    d0 /= nsurf;
    *meandist = d0;
    double limit = 10.0 * d0;
    double x[3] = {p[0], p[1], p[2]};
    double nrm[kNearPointMaxSurf][3];
    // Each step averages the surface normals into one direction. Each surface then yields a point
    // q through mathXp2PlnLn from its foot and normal and from x and that direction, and the new
    // estimate xn is the average of the q.
    for (int iter = 0; iter < kNearPointMaxIter; iter++) {
        double sum[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < nsurf; i++) {
            const int st = cagdCalcNormBsf(*surf[i], uv[i], nrm[i]);
            if (st != 0) {
                traceError(kTraceNearPoint, st);
                return st;
            }
            for (int k = 0; k < 3; k++) sum[k] += nrm[i][k];
        }
        const double len2 = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
        const double len = std::sqrt(len2);
        // Opposed normals that cancel give a zero direction rather than a division by a zero
        // length.
        for (int k = 0; k < 3; k++) sum[k] = len2 < 1e-100 ? 0.0 : sum[k] / len;
        double xn[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < nsurf; i++) {
            double q[3];
            const int st = mathXp2PlnLn(foot[i], nrm[i], x, sum, q);
            if (st != 0) {
                traceError(kTraceNearPoint, st);
                return st;
            }
            for (int k = 0; k < 3; k++) xn[k] += q[k];
        }
        for (int k = 0; k < 3; k++) xn[k] /= nsurf;
        double t = 0.0;
        bool inside = true;
        // Reprojection overwrites uv and foot with xn's projections, so after a rejected step they
        // describe xn rather than the returned near point.
        for (int i = 0; i < nsurf; i++) {
            const int st = cagdProjPntBsf(*surf[i], xn, uv[i], foot[i]);
            if (st != 0) {
                traceError(kTraceNearPoint, st);
                return st;
            }
            t += distance3(xn, foot[i]);
            if (!(uv[i][0] >= box[i][0] && uv[i][0] <= box[i][1] && uv[i][1] >= box[i][2] &&
                  uv[i][1] <= box[i][3]))
                inside = false;
        }
        t /= nsurf;
        // Stops at the first step whose mean distance grows past the limit or whose parameter
        // leaves any widened box; that step is discarded.
        if (t > limit || !inside) break;
        *found = 1;
        for (int k = 0; k < 3; k++) near[k] = x[k] = xn[k];
        *meandist = t;
        limit = t;
    }
    return 0;
}

// The regions per shape group 1..maxshape (CSR), for the group steps of the add step.
struct ShapeGroups {
    int maxshape = 0;
    std::vector<int> start, members;
};

// Builds a compressed listing: start[s]..start[s+1] indexes members of group s; regions with group
// below 1 are left out. Example: regions 1,2,3 in groups 2,1,2 give start [0,0,1,3] and members
// [2,1,3], so group 1 is {2} and group 2 is {1,3}.
ShapeGroups groupByShape(int numregion, const std::vector<FragmentClass>& fclass) {
    ShapeGroups g;
    for (int r = 1; r <= numregion; r++) g.maxshape = std::max(g.maxshape, fclass[at(r)].region);
    g.start.assign(at(g.maxshape) + 2, 0);
    for (int r = 1; r <= numregion; r++) {
        const int s = fclass[at(r)].region;
        if (s >= 1) g.start[at(s) + 1]++;
    }
    for (int s = 1; s <= g.maxshape + 1; s++) g.start[at(s)] += g.start[at(s) - 1];
    g.members.assign(at(g.start[at(g.maxshape) + 1]), 0);
    std::vector<int> fill(g.start.begin(), g.start.end() - 1);
    for (int r = 1; r <= numregion; r++) {
        const int s = fclass[at(r)].region;
        if (s >= 1) g.members[at(fill[at(s)]++)] = r;
    }
    return g;
}

}  // namespace

// Turns the contiguous surface array into pointers for nearPoint. The clamp keeps the fill inside
// the pointer array, while nearPoint still sees the unclamped nsurf and refuses an out-of-range
// count with its status.
int superCalcNearPoint2(const double p[3], int nsurf, const Bsf* surf, double widen, int* found,
                        double near[3], double (*uv)[2], double (*foot)[3], double* meandist) {
    const Bsf* ptr[kNearPointMaxSurf];
    const int m = std::clamp(nsurf, 0, kNearPointMaxSurf);
    for (int i = 0; i < m; i++) ptr[i] = &surf[i];
    return nearPoint(p, nsurf, ptr, widen, found, near, uv, foot, meandist);
}

// Collects vertices of the given polygons whose whole star lies inside them and touches at least
// two distinct base regions. For each, it runs the near-point search on the surfaces of the
// flagged regions among them. vertex and meandist receive one entry per vertex where a step was
// accepted, so they need room for up to nv entries.
int superCheckConbineSurf(const MeshData& mesh, int npoly, const int* polys, const int* basemap,
                          int numregion, const uint8_t* surfflag, const Bsf* surf,
                          double expandrate, int* npoint, int* vertex, double* meandist) {
    TraceFrame frame(kTraceCombine, "superCheckConbineSurf");
    *npoint = 0;
    // Capacity handed to polyGetLoopSetVrtx: three vertices per polygon, which also sizes the
    // caller's output buffers.
    const int cap = 3 * std::max(npoly, 0);
    std::vector<int> verts(at(cap) + 1, 0);
    int nv = 0;
    int st = polyGetLoopSetVrtx(mesh, npoly, polys, cap, &nv, verts.data());
    if (st != 0) {
        traceError(kTraceCombine, st);
        return st;
    }
    // A sorted copy so star membership can be tested by binary search.
    std::vector<int> sorted(polys, polys + std::max(npoly, 0));
    std::sort(sorted.begin(), sorted.end());
    // Widening per end from an area rate. Example: expandrate 1.21 gives sqrt 1.1, so 0.05 at each
    // end, a span of 1.1 per direction and 1.21 in area.
    const double widen = (std::sqrt(expandrate) - 1.0) * 0.5;
    int loops[kVrtxRotationLimit], edges[kVrtxRotationLimit], nbrs[kVrtxRotationLimit];
    int regions[kVrtxRotationLimit];
    const Bsf* ptr[kNearPointMaxSurf];
    double uv[kNearPointMaxSurf][2], foot[kNearPointMaxSurf][3];
    for (int i = 0; i < nv; i++) {
        const int g = verts[at(i)];
        int nspoke = 0;
        double vArea = 0.0, vNormal[3];
        // A vertex whose star cannot be built is skipped, not reported.
        if (polyGetVrtxStar(mesh, g, kVrtxRotationLimit, &nspoke, &vArea, vNormal, loops, edges,
                            nbrs) != 0)
            continue;
        bool inside = nspoke > 0;
        int nreg = 0;
        for (int k = 0; k < nspoke && inside; k++) {
            const int l = loops[k];
            if (!std::binary_search(sorted.begin(), sorted.end(), l)) {
                inside = false;
                break;
            }
            const int b = basemap[l];
            // Blank polygons (0) and numbers outside 1..numregion add no region.
            if (b >= 1 && b <= numregion) regions[nreg++] = b;
        }
        if (!inside) continue;
        std::sort(regions, regions + nreg);
        nreg = static_cast<int>(std::unique(regions, regions + nreg) - regions);
        if (nreg < 2) continue;
        int m = 0;
        bool tooMany = false;
        for (int k = 0; k < nreg; k++) {
            if (!surfflag[regions[k]]) continue;
            // Vertices touching more flagged surfaces than the search can take are skipped
            // entirely.
            if (m == kNearPointMaxSurf) {
                tooMany = true;
                break;
            }
            ptr[m++] = &surf[regions[k]];
        }
        if (m == 0 || tooMany) continue;
        double p[3], nearp[3], mean = 0.0;
        meshVrtxPoint(mesh, g, p);
        int found = 0;
        // A failed search or one that accepted no step just skips the vertex; the routine still
        // returns 0.
        if (nearPoint(p, m, ptr, widen, &found, nearp, uv, foot, &mean) != 0 || !found) continue;
        vertex[*npoint] = g;
        meandist[*npoint] = mean;
        (*npoint)++;
    }
    return 0;
}

// Marks for deletion flagged regions with a surface that are not base but whose polygons are all
// mapped. A region is deleted when the combination check finds no qualifying vertex, or when the
// mean of the vertices' mean distances is below maxcontol. A region whose check fails is left
// unmarked.
int superMapDelBaseRegion2(const MeshData& mesh, int numregion, const uint8_t* regflg,
                           const int* regionmap, const PolygonSet& regset, const uint8_t* surfflag,
                           const Bsf* surf, const uint8_t* base, const int* basemap,
                           double expandrate, double maxcontol, uint8_t* del) {
    TraceFrame frame(kTraceDelBase, "superMapDelBaseRegion2");
    for (int r = 0; r <= numregion; r++) del[r] = 0;
    // Per-region count of its polygons still unmapped; any such region is not considered.
    std::vector<int> blank(at(numregion) + 1, 0);
    for (int l = 1; l < mesh.loop.num; l++) {
        const int r = regionmap[l];
        if (r >= 1 && r <= numregion && basemap[l] == 0) blank[at(r)]++;
    }
    std::vector<int> vertex;
    std::vector<double> dist;
    for (int i = 1; i <= numregion; i++) {
        const int cnt = regset.count[at(i)];
        if (!regflg[i] || !surfflag[i] || base[i] || blank[at(i)] > 0 || cnt < 1) continue;
        // Buffers sized three per polygon, matching the vertex capacity of superCheckConbineSurf.
        vertex.assign(3 * at(cnt), 0);
        dist.assign(3 * at(cnt), 0.0);
        int npoint = 0;
        if (superCheckConbineSurf(mesh, cnt, &regset.list[at(regset.start[at(i)])], basemap,
                                  numregion, surfflag, surf, expandrate, &npoint, vertex.data(),
                                  dist.data()) != 0)
            continue;
        if (npoint == 0) {
            del[i] = 1;
            continue;
        }
        double sum = 0.0;
        for (int k = 0; k < npoint; k++) sum += dist[at(k)];
        if (sum / npoint < maxcontol) del[i] = 1;
    }
    return 0;
}

// Adds each candidate whose ratio strictly exceeds that of every near region that is itself a
// candidate. Near regions outside 1..numregion, not in cand, unflagged or null are ignored, and a
// tie blocks the addition. Candidates with no near region are not added in this pass.
int superAddBaseRegion3(int numregion, const uint8_t* regflg, const uint8_t* surfflag,
                        const NearMap& near, const double* area, const double* curv,
                        const uint8_t* cand, const uint8_t* null, int* nadd, int* add) {
    TraceFrame frame(kTraceAddBase3, "superAddBaseRegion3");
    *nadd = 0;
    auto isCand = [&](int j) { return cand[j] && regflg[j] && surfflag[j] && !null[j]; };
    std::vector<int> list(at(numregion) + 1, 0);
    for (int j = 1; j <= numregion; j++) {
        if (!isCand(j)) continue;
        int count = 0;
        const int st = srfitRefNearRegion(near, j, &count, list.data());
        if (st != 0) {
            traceError(kTraceAddBase3, st);
            return st;
        }
        if (count == 0) continue;
        const double own = ratioOf(area, curv, j);
        bool largest = true;
        for (int k = 0; k < count && largest; k++) {
            const int n = list[at(k)];
            if (n < 1 || n > numregion || !cand[n] || !regflg[n] || null[n]) continue;
            if (!(own > ratioOf(area, curv, n))) largest = false;
        }
        if (largest) add[(*nadd)++] = j;
    }
    // Fallback when no local maximum exists: the single candidate with the highest ratio is added,
    // the lowest number winning ties.
    if (*nadd == 0) {
        int best = 0;
        double bestRatio = 0.0;
        for (int j = 1; j <= numregion; j++) {
            if (!isCand(j)) continue;
            const double r = ratioOf(area, curv, j);
            if (best == 0 || r > bestRatio) {
                best = j;
                bestRatio = r;
            }
        }
        if (best != 0) add[(*nadd)++] = best;
    }
    return 0;
}

// Clears all flags, then flags each usable region whose ratio strictly beats every flagged,
// non-null near region. A shape-group vote can afterwards overwrite these flags.
int superMapInitBaseRegion(int numregion, const uint8_t* regflg, const uint8_t* surfflag,
                           const PolygonSet& regset, const NearMap& near, const double* area,
                           const double* curv, int numshape,
                           const std::vector<FragmentClass>& fclass, const uint8_t* null,
                           uint8_t* base) {
    TraceFrame outer(kTraceInitBase, "superMapInitBaseRegion");
    TraceFrame frame(kTraceInitBase3, "superInitBaseRegion3");
    for (int r = 0; r <= numregion; r++) base[r] = 0;
    std::vector<int> list(at(numregion) + 1, 0);
    for (int j = 1; j <= numregion; j++) {
        if (!regflg[j] || !surfflag[j] || null[j] || regset.count[at(j)] < 1) continue;
        int count = 0;
        const int st = srfitRefNearRegion(near, j, &count, list.data());
        if (st != 0) {
            traceError(kTraceInitBase3, st);
            return st;
        }
        const double own = ratioOf(area, curv, j);
        bool largest = true;
        for (int k = 0; k < count && largest; k++) {
            const int n = list[at(k)];
            if (!regflg[n] || null[n]) continue;
            if (!(own > ratioOf(area, curv, n))) largest = false;
        }
        if (largest) base[j] = 1;
    }
    // Shape vote: one pass sums the base and the other area of every group.
    if (numshape >= 1) {
        std::vector<double> a(at(numshape) + 1, 0.0), b(at(numshape) + 1, 0.0);
        for (int r = 1; r <= numregion; r++) {
            const int s = fclass[at(r)].region;
            if (s < 1 || s > numshape) continue;
            (base[r] ? a : b)[at(s)] += area[r];
        }
        for (int r = 1; r <= numregion; r++) {
            const int s = fclass[at(r)].region;
            if (s < 1 || s > numshape || !regflg[r] || !surfflag[r]) continue;
            base[r] = a[at(s)] >= b[at(s)] ? 1 : 0;
        }
    }
    return 0;
}

// Each iteration rebuilds the base map from the flags, fills blank polygons, and stops with 0 once
// none remain. Otherwise it marks deletions, builds candidates and adds regions, each added region
// pulling in every eligible member of its shape group. It also returns 0 when nothing can be added
// or after kMaxAddLoops iterations with blanks left.
int superMapAddBaseRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflag,
                          int numregion, const uint8_t* regflg, const int* regionmap,
                          const PolygonSet& regset, const uint8_t* surfflag, const PolyProxy* proxy,
                          const Bsf* surf, const NearMap& near, const double* area,
                          const double* curv, const std::vector<FragmentClass>& fclass,
                          double errortol, double expandrate, double maxcontol, const uint8_t* null,
                          uint8_t* base, int* basemap, SurfProxyMemo* memo) {
    TraceFrame frame(kTraceAddBase, "superMapAddBaseRegion");
    SurfProxyMemo local;
    // Without a caller memo a local one is used, so addloops counts only this call.
    if (!memo) memo = &local;
    const ShapeGroups groups = groupByShape(numregion, fclass);
    std::vector<uint8_t> del(at(numregion) + 1, 0), cand(at(numregion) + 1, 0);
    std::vector<int> add(at(numregion) + 1, 0);
    auto eligible = [&](int r) { return regflg[r] && surfflag[r] && !null[r]; };
    for (int iter = 0; iter < kMaxAddLoops; iter++) {
        memo->addloops++;
        traceInt("*newloop=", iter);
        // The base map starts from base polygons only before every fill.
        baseMapFromFlags(mesh, numregion, regset, base, basemap);
        int st = superFillBlankRegionSurfProxy(mesh, prop, edgeflag, errortol, expandrate,
                                               numregion, base, proxy, surf, basemap, memo);
        if (st != 0) {
            traceError(kTraceAddBase, st);
            return st;
        }
        const int nblank = countBlankLive(mesh, basemap);
        traceInt("after=", nblank);
        if (nblank == 0) return 0;
        superMapDelBaseRegion2(mesh, numregion, regflg, regionmap, regset, surfflag, surf, base,
                               basemap, expandrate, maxcontol, del.data());
        // Candidates exclude regions already base and those just marked for deletion.
        for (int r = 1; r <= numregion; r++)
            cand[at(r)] = regflg[r] && surfflag[r] && !base[r] && !del[at(r)] ? 1 : 0;
        int nadd = 0;
        st = superAddBaseRegion3(numregion, regflg, surfflag, near, area, curv, cand.data(), null,
                                 &nadd, add.data());
        if (st != 0) {
            traceError(kTraceAddBase, st);
            return st;
        }
        traceIntArray("addbuf=", add.data(), nadd);
        if (nadd == 0) return 0;
        for (int k = 0; k < nadd; k++) {
            const int a = add[at(k)];
            if (!eligible(a)) continue;
            base[a] = 1;
            const int s = fclass[at(a)].region;
            if (s < 1) continue;
            for (int m = groups.start[at(s)]; m < groups.start[at(s) + 1]; m++) {
                const int r = groups.members[at(m)];
                if (eligible(r)) base[r] = 1;
            }
        }
    }
    return 0;
}

// Target is sharerate times the area of flagged regions. Example: flagged area 100 and sharerate
// 0.6 give 60; with base area 45, regions are taken in ratio order until the running area reaches
// 60. Base area counts every base region, flagged or not.
int superMapGrowBaseRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflag,
                           int numregion, const uint8_t* regflg, const int* regionmap,
                           const PolygonSet& regset, const PolyProxy* proxy, const Bsf* surf,
                           const double* area, const double* curv, double errortol,
                           double expandrate, double sharerate, const uint8_t* null, uint8_t* base,
                           int* basemap, SurfProxyMemo* memo) {
    TraceFrame frame(kTraceGrowBase, "superMapGrowBaseRegion");
    double sumarea = 0.0;
    for (int r = 1; r <= numregion; r++)
        if (regflg[r]) sumarea += area[r];
    const double target = sumarea * sharerate;
    std::vector<int> index;
    std::vector<double> ratio;
    for (int pass = 0; pass < kMaxGrowPasses; pass++) {
        double basearea = 0.0;
        for (int r = 1; r <= numregion; r++)
            if (base[r]) basearea += area[r];
        traceReal("baserate=", sumarea <= 1e-100 ? 0.0 : basearea / sumarea);
        traceReal("basearea=", basearea);
        traceReal("sumarea=", sumarea);
        if (basearea >= target) return 0;
        index.clear();
        ratio.clear();
        for (int r = 1; r <= numregion; r++) {
            if (!regflg[r] || base[r] || null[r]) continue;
            index.push_back(r);
            ratio.push_back(ratioOf(area, curv, r));
        }
        const int ncand = static_cast<int>(index.size());
        if (ncand == 0) return 0;
        traceIntArray("index=", index.data(), ncand);
        // Regions are then taken from the end of the sorted list, stopping as soon as the target
        // is reached.
        mathHeapSortRealIndex(ncand, ratio.data(), index.data());
        for (int k = ncand - 1; k >= 0 && basearea < target; k--) {
            base[index[at(k)]] = 1;
            basearea += area[index[at(k)]];
        }
        baseMapFromFlags(mesh, numregion, regset, base, basemap);
        traceInt("before=", countBlankLive(mesh, basemap));
        const int st = superFillBlankRegionSurfProxy(mesh, prop, edgeflag, errortol, expandrate,
                                                     numregion, base, proxy, surf, basemap, memo);
        if (st != 0) {
            traceError(kTraceGrowBase, st);
            return st;
        }
        // Counts unmapped polygons of regions 1..numregion by regionmap, a different test from
        // countBlankLive's polygon flag.
        int left = 0;
        for (int l = 1; l < mesh.loop.num; l++) {
            const int r = regionmap[l];
            if (r >= 1 && r <= numregion && basemap[l] == 0) left++;
        }
        traceInt("after=", left);
        if (left == 0) return 0;
    }
    return 0;
}
