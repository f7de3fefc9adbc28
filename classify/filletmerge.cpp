/*
 * Decides which pairs of neighbouring regions must not merge, then merges the remaining pairs
 * greedily under flex proxies. srfit4MergeFilletRegion1 fits a biquadratic proxy to each flagged
 * region and turns each polygon's angle error into an area-weighted weight. It then runs
 * srfit4MergePairFlexSurf1. That driver builds the region polygon set and pair list, marks
 * must-not-merge pairs through srfit2FindNotPairing2 (quad, bound and centre rates, all measured
 * in one principal frame of the pair's union), gets relation values and hands them to the greedy
 * loop. The loop rewrites flags, map, weight and the survivor's proxies in place, and the driver
 * then rebuilds flags from the map.
 */
#include "classify/filletmerge.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "bspline/records.h"
#include "mesh/walk.h"
#include "numerics/axes.h"
#include "numerics/sort.h"
#include "runtime/trace.h"
#include "segment/proxymerge.h"
#include "segment/regionmap.h"

// The quad, bound and centre rate routines all trace under this one number.
static constexpr int kTraceRate = 29120;
static constexpr int kTraceNotPair = 26229;
static constexpr int kTraceDriver = 26235;
static constexpr int kTraceLoop = 26667;
static constexpr int kTraceWorker = 26525;

static size_t at(int i) {
    return static_cast<size_t>(i);
}

// Angle in degrees of a cosine, with pi taken as 2 acos(0); every caller passes a cosine already
// known to be below 1.
static double degrees(double cosine) {
    return std::acos(cosine) * 180.0 / (2.0 * std::acos(0.0));
}

// The union of the pair's regions in its principal frame.
struct UnionFrame {
    // Polygons of both regions, those of the pair's first region first.
    std::vector<int> loops;
    double c[3] = {};
    // Centre and axes from pntsCalcAxis3D; rows 0 and 1 span the principal plane in which the
    // bounding rectangle is measured.
    double axes[3][3] = {};
    // Extents of the vertex projections on axes 0 and 1, measured from c; callers read them only
    // after unionFrame returned 0, since until then they hold the ±1e100 seeds.
    double min0 = 1e100, max0 = -1e100, min1 = 1e100, max1 = -1e100;
};

static void appendGroup(const PolygonSet& set, int g, std::vector<int>* loops) {
    // Groups are indexed by region number; a number outside the set adds no polygons, so the frame
    // then covers only the other region.
    if (g < 0 || at(g) >= set.count.size()) return;
    for (int k = 0; k < set.count[at(g)]; k++) loops->push_back(set.list[at(set.start[at(g)] + k)]);
}

static int unionFrame(const MeshData& mesh, const int pair[2], const PolygonSet& set,
                      UnionFrame* u) {
    appendGroup(set, pair[0], &u->loops);
    appendGroup(set, pair[1], &u->loops);
    const int m = static_cast<int>(u->loops.size());
    // Room for three vertices per polygon plus one; 3 m is passed as the limit, and a failing
    // listing returns its status.
    std::vector<int> vlist(3 * at(m) + 1, 0);
    int nv = 0;
    int status = polyGetLoopSetVrtx(mesh, m, u->loops.data(), 3 * m, &nv, vlist.data());
    if (status != 0) return status;
    std::vector<double> pts(3 * at(nv), 0.0);
    for (int i = 0; i < nv; i++) {
        const MeshVrtx& v = mesh.vrtx.list[at(vlist[at(i)])];
        pts[3 * at(i)] = v.x;
        pts[3 * at(i) + 1] = v.y;
        pts[3 * at(i) + 2] = v.z;
    }
    // The frame of the union's vertex cloud; all three rates measure against the rectangle built
    // from it.
    status = pntsCalcAxis3D(nv, pts.data(), u->c, u->axes);
    if (status != 0) return status;
    // Each vertex is projected on axes 0 and 1 relative to c. Example: projections -3, 1 and 5 on
    // axis 0 give min0 -3 and max0 5, a side of 8.
    for (int i = 0; i < nv; i++) {
        double t0 = 0.0, t1 = 0.0;
        for (int k = 0; k < 3; k++) {
            const double d = pts[3 * at(i) + at(k)] - u->c[k];
            t0 += d * u->axes[0][k];
            t1 += d * u->axes[1][k];
        }
        u->min0 = std::min(u->min0, t0);
        u->max0 = std::max(u->max0, t0);
        u->min1 = std::min(u->min1, t1);
        u->max1 = std::max(u->max1, t1);
    }
    return 0;
}

int srfit2CalcQuadRate(const MeshData& mesh, const PolygonProp& prop, const int pair[2],
                       const PolygonSet& set, double* rate) {
    TraceFrame frame(kTraceRate, "srfit2CalcQuadRate");
    *rate = 0.0;
    UnionFrame u;
    const int status = unionFrame(mesh, pair, set, &u);
    if (status != 0) {
        traceError(kTraceRate, status);
        return status;
    }
    // Rectangle area. Example: sides 8 and 2 give 16, and polygons totalling 12 give a rate of
    // 0.75. A union that fills its box poorly gets a low rate.
    const double d = (u.max0 - u.min0) * (u.max1 - u.min1);
    // A degenerate rectangle leaves *rate at 0 with status 0, so srfit2FindNotPairing2 marks the
    // pair whenever realrate is positive.
    if (std::fabs(d) < 1e-10) return 0;
    double area = 0.0;
    for (int p : u.loops) area += prop.area[at(p)];
    *rate = area / d;
    return 0;
}

// Calls fn(start, end) for every border edge of the union toward a third region.
template <class Fn>
static void forBorderEdges(const MeshData& mesh, const int pair[2], const int* map,
                           const std::vector<int>& loops, Fn&& fn) {
    for (int p : loops) {
        PolygonWalk walk{};
        // A polygon whose walk fails contributes no border edges.
        if (srfitWalkPolygon(mesh, p, &walk) != 0) continue;
        for (int k = 0; k < walk.count; k++) {
            const int q = walk.nbr[k];
            // A neighbour index outside 0..loop.num-1 counts as region 0, so the mesh exterior
            // acts as a third region and its edges count as border.
            const int r = q >= 0 && q < mesh.loop.num ? map[q] : 0;
            // Edges toward either region of the pair lie inside the union and are skipped.
            if (r == pair[0] || r == pair[1]) continue;
            const MeshEdge& e = mesh.edge.list[at(walk.edge[k])];
            fn(mesh.vrtx.list[at(e.start)], mesh.vrtx.list[at(e.end)]);
        }
    }
}

int srfit2CalcBoundRate(const MeshData& mesh, const int pair[2], const int* map,
                        const PolygonSet& set, double* rate) {
    TraceFrame frame(kTraceRate, "srfit2CalcBoundRate");
    *rate = 0.0;
    UnionFrame u;
    const int status = unionFrame(mesh, pair, set, &u);
    if (status != 0) {
        traceError(kTraceRate, status);
        return status;
    }
    // Perimeter of the rectangle. Example: sides 8 and 2 give 20, and 36 units of border give a
    // rate of 1.8, above the 1.5 limit of srfit2FindNotPairing2.
    const double q = 2.0 * ((u.max0 - u.min0) + (u.max1 - u.min1));
    if (std::fabs(q) < 1e-10) return 0;
    double len = 0.0;
    forBorderEdges(mesh, pair, map, u.loops, [&](const MeshVrtx& a, const MeshVrtx& b) {
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double s = dx * dx + dy * dy + dz * dz;
        // Degenerate edges with a squared length of at most 1e-100 add nothing.
        if (s > 1e-100) len += std::sqrt(s);
    });
    *rate = len / q;
    return 0;
}

int srfit2CalcCenterRate(const MeshData& mesh, const int pair[2], const int* map,
                         const PolygonSet& set, double* rate) {
    TraceFrame frame(kTraceRate, "srfit2CalcCenterRate");
    *rate = 0.0;
    UnionFrame u;
    const int status = unionFrame(mesh, pair, set, &u);
    if (status != 0) {
        traceError(kTraceRate, status);
        return status;
    }
    int total = 0, within = 0;
    forBorderEdges(mesh, pair, map, u.loops, [&](const MeshVrtx& a, const MeshVrtx& b) {
        // Midpoint of the border edge, relative to the frame centre c.
        const double m[3] = {0.5 * (a.x + b.x) - u.c[0], 0.5 * (a.y + b.y) - u.c[1],
                             0.5 * (a.z + b.z) - u.c[2]};
        double t0 = 0.0, t1 = 0.0;
        for (int k = 0; k < 3; k++) {
            t0 += m[k] * u.axes[0][k];
            t1 += m[k] * u.axes[1][k];
        }
        total++;
        // The central half halves the extents toward c, not toward the rectangle's midpoint: with
        // min0 -4 and max0 6 it spans [-2, 3] on axis 0. Both axes must pass. Example: 3 of 10
        // border edges inside give 0.3, above the 0.25 limit.
        if (t0 >= u.min0 / 2 && t0 <= u.max0 / 2 && t1 >= u.min1 / 2 && t1 <= u.max1 / 2) within++;
    });
    // Without border edges the rate is undefined: -1 never exceeds a positive limit.
    *rate = total == 0 ? -1.0 : static_cast<double>(within) / total;
    return 0;
}

// Angle between the regions' axisZ normals from the absolute dot product, so opposite normals
// count as parallel and the angle lies in 0..90. A dot of 1 or more is reported as undefined with
// angle 0, and callers then leave the pair unmarked.
static double normalAngle(const RegionProp& a, const RegionProp& b, bool* defined) {
    const double d =
        std::fabs(a.axisZ[0] * b.axisZ[0] + a.axisZ[1] * b.axisZ[1] + a.axisZ[2] * b.axisZ[2]);
    *defined = d < 1.0;
    return *defined ? degrees(d) : 0.0;
}

int srfit2FindNotPairing2(const MeshData& mesh, const PolygonProp& prop, const int* emarks, int n,
                          const unsigned char* flags, const RegionProp* rprop,
                          const double* flatness, const int* map, const PolygonSet& set,
                          double realrate, int npair, const RegionPair* pairs,
                          unsigned char* marks) {
    TraceFrame frame(kTraceNotPair, "srfit2FindNotPairing2");
    // Marks are only raised after this clearing, so the tests below combine as an OR.
    std::fill(marks, marks + std::max(npair, 0), static_cast<unsigned char>(0));
    // A region takes part only when it lies in 1..n and is flagged; region 0 never does.
    auto inUse = [&](int r) { return r >= 1 && r <= n && flags[r] != 0; };
    std::map<std::pair<int, int>, int> first;
    // Walking backwards lets the lowest index win, so for a repeated (a, b) key the edge test
    // marks only the first such pair. Lookups use (min, max), so a pair is found only when it is
    // stored with a ≤ b.
    for (int k = npair - 1; k >= 0; k--) first[{pairs[k].a, pairs[k].b}] = k;
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[at(e)];
        // Only live edges with a non-zero emarks entry and both polygon numbers above 0 are
        // considered.
        if (g.flag == 0 || emarks[e] == 0 || g.loopA <= 0 || g.loopB <= 0) continue;
        const int ra = map[g.loopA], rb = map[g.loopB];
        // An edge inside one region, or touching a region not in use, marks nothing.
        if (!inUse(ra) || !inUse(rb) || ra == rb) continue;
        const auto it = first.find({std::min(ra, rb), std::max(ra, rb)});
        if (it != first.end()) marks[it->second] = 1;
    }
    auto eligible = [&](int k) { return inUse(pairs[k].a) && inUse(pairs[k].b); };
    // Each test below runs only for pairs of two regions in use, and it can only raise a mark.
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        bool defined = false;
        if (normalAngle(rprop[pairs[k].a], rprop[pairs[k].b], &defined) > 30.0 && defined)
            marks[k] = 1;
    }
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        const int pr[2] = {pairs[k].a, pairs[k].b};
        double rate = 0.0;
        // A failing rate computation leaves the pair unmarked by this test.
        if (srfit2CalcQuadRate(mesh, prop, pr, set, &rate) == 0 && rate < realrate) marks[k] = 1;
    }
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        const int pr[2] = {pairs[k].a, pairs[k].b};
        double rate = 0.0;
        if (srfit2CalcBoundRate(mesh, pr, map, set, &rate) == 0 && rate > 1.5) marks[k] = 1;
    }
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        const int pr[2] = {pairs[k].a, pairs[k].b};
        double rate = 0.0;
        // The -1 given to a pair without border edges never exceeds 0.25.
        if (srfit2CalcCenterRate(mesh, pr, map, set, &rate) == 0 && rate > 0.25) marks[k] = 1;
    }
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        // Only pairs of two flat regions (flatness at most 2.5) get the tighter 2.5 degree limit;
        // other pairs were held to 30 degrees above.
        if (flatness[pairs[k].a] > 2.5 || flatness[pairs[k].b] > 2.5) continue;
        bool defined = false;
        if (normalAngle(rprop[pairs[k].a], rprop[pairs[k].b], &defined) > 2.5 && defined)
            marks[k] = 1;
    }
    return 0;
}

// Area-weighted root-mean-square of the angles of list entries [from, to).
static double rmsAngle(const PolygonProp& prop, const std::vector<int>& list,
                       const std::vector<double>& angle, size_t from, size_t to) {
    double s = 0.0, a = 0.0;
    for (size_t i = from; i < to; i++) {
        const double w = prop.area[at(list[i])];
        s += w * angle[i] * angle[i];
        a += w;
    }
    // Example: areas 1 and 3 with angles 2 and 4 give sqrt((4 + 48) / 4) = sqrt(13), about 3.61. A
    // range with no area gives 0.
    return a > 1e-100 ? std::sqrt(s / a) : 0.0;
}

// Refits the survivor's proxies over the union; keeps them when they lower its weighted error.
static void refitSurvivor(const MeshData& mesh, const PolygonProp& prop, int kind,
                          const std::vector<int>& list, int J, PolyProxy* proxies,
                          FlexProxy* surfaces, double* weight) {
    const int P = static_cast<int>(list.size());
    // Only proxy kinds 2 and 3 are refitted; for any other kind the survivor keeps its proxies.
    if (kind != 2 && kind != 3) return;
    PolyProxy q{};
    double resid = 0.0;
    // A surface fitted over the whole union gives the new centre, axis and base surface; if this
    // fit fails, the old proxies stay.
    if (srfitCalcPolySetSrf2(mesh, P, list.data(), q.centre, &q.axis, &q.surf, &resid) != 0) return;
    FlexProxy fresh{};
    int made = 0;
    int status =
        kind == 2
            ? srfitCalcSecondFlexSurf(mesh, P, list.data(), q.centre, q.axis, q.surf, &made, &fresh)
            : srfitCalcThirdFlexSurf(mesh, P, list.data(), q.centre, q.axis, q.surf, &made, &fresh);
    // made 0 means no flex surface came out; fresh is still freed at the end.
    if (status == 0 && made != 0) {
        std::vector<double> dist(at(P), 0.0), angle(at(P), 0.0);
        status =
            srfitCalcErrorFlexSurf(mesh, prop, P, list.data(), fresh, dist.data(), angle.data());
        if (status == 0) {
            // G is the survivor's current summed weight over the union (the merge has just set it
            // from J's old surface), and H is the same measure under the fresh surface. The fresh
            // proxies replace the old ones only when they are strictly better.
            double G = 0.0, H = 0.0;
            for (int i = 0; i < P; i++) {
                G += weight[list[at(i)]];
                H += prop.area[at(list[at(i)])] * angle[at(i)] * angle[at(i)];
            }
            if (G > H) {
                std::copy(q.centre, q.centre + 3, proxies[J].centre);
                proxies[J].axis = q.axis;
                proxies[J].surf = q.surf;
                // The old surface is freed before the copy; fresh is freed at the end in every
                // case, so surfaces[J] holds its own copy.
                cagdFreBsf(&surfaces[J]);
                cagdCopyBsf(fresh, &surfaces[J]);
                for (int i = 0; i < P; i++)
                    weight[list[at(i)]] = prop.area[at(list[at(i)])] * angle[at(i)] * angle[at(i)];
            }
        }
    }
    cagdFreBsf(&fresh);
}

int srfit4MergePairRegionFlexSurf1(const MeshData& mesh, const PolygonProp& prop, int npair,
                                   const RegionPair* pairs, unsigned char* open,
                                   const double* relation, int kind, int mode, double angtol,
                                   double maxangtol, int n, const RegionProp* rprop,
                                   const PolygonSet& set, unsigned char* flags, PolyProxy* proxies,
                                   FlexProxy* surfaces, int* map, double* weight) {
    TraceFrame frame(kTraceLoop, "srfit4MergePairRegionFlexSurf1");
    const double pi = 2.0 * std::acos(0.0);
    // rep maps each original region to its current survivor; regions not in use start at 0. A
    // merge rewrites every member directly to J, so a single lookup always gives the survivor and
    // no chains form.
    std::vector<int> rep(at(n) + 1, 0);
    // Working areas per region; they add up as regions merge.
    std::vector<double> area(at(n) + 1, 0.0);
    for (int j = 1; j <= n; j++) {
        if (flags[j] == 0) continue;
        rep[at(j)] = j;
        area[at(j)] = rprop[j].area;
    }
    // Relation values are angles in degrees and are compared as cosines, where a larger cosine
    // means a smaller angle. Example: maxangtol 10 gives cosMax of about 0.985.
    const double cosMax = std::cos(maxangtol * pi / 180.0);
    std::vector<double> cosv(at(std::max(npair, 0)));
    std::vector<int> idx(at(std::max(npair, 0)));
    std::vector<int> list;
    int loop = 0;
    while (npair > 0) {
        for (int m = 0; m < npair; m++) {
            // Closed pairs get cosine 0, but it is the open test below that skips them.
            cosv[at(m)] = open[m] != 0 ? std::cos(relation[m] * pi / 180.0) : 0.0;
            idx[at(m)] = m;
        }
        // Ascending cosine order, so scanning from the end takes the open pair with the smallest
        // relation angle first.
        mathHeapSortRealIndex(npair, cosv.data(), idx.data());
        int taken = -1;
        double takenCos = 0.0;
        bool stop = false;
        for (int s = npair - 1; s >= 0 && taken < 0 && !stop; s--) {
            const int m = idx[at(s)];
            if (open[m] == 0) continue;
            // Because of the sort order, every later open pair has a cosine no larger than this
            // one, so the first pair beyond maxangtol ends the whole loop.
            if (cosv[at(s)] < cosMax) {
                stop = true;
                break;
            }
            const int ra = rep[at(pairs[m].a)], rb = rep[at(pairs[m].b)];
            // A pair whose regions already share a survivor, or whose survivor is no longer in
            // use, is passed over but stays open.
            if (ra >= 1 && rb >= 1 && flags[ra] != 0 && flags[rb] != 0 && ra != rb) {
                taken = m;
                takenCos = cosv[at(s)];
            }
        }
        if (stop || taken < 0) break;
        // The taken pair is closed whether or not it merges, so each iteration closes exactly one
        // pair.
        open[taken] = 0;
        const int ra = rep[at(pairs[taken].a)], rb = rep[at(pairs[taken].b)];
        // The larger working area survives, and on equal areas the b side's survivor wins.
        // Example: areas 5 and 5 give J = rb.
        const int J = area[at(ra)] <= area[at(rb)] ? rb : ra;
        const int S = J == rb ? ra : rb;
        list.clear();
        std::vector<int> members;
        size_t L = 0;
        // The set is keyed by original region number and is not rebuilt during merging, so the
        // union is gathered through rep: first every region whose survivor is J, then every region
        // whose survivor is S. L is where S's polygons begin.
        for (int side : {J, S}) {
            for (int j = 1; j <= n; j++) {
                if (rep[at(j)] != side) continue;
                members.push_back(j);
                appendGroup(set, j, &list);
            }
            if (side == J) L = list.size();
        }
        const int P = static_cast<int>(list.size());
        int touch = 0;
        // If the touch check itself fails, the pair is skipped without any log.
        if (srfitMergeCheckPairing(mesh, static_cast<int>(L), P - static_cast<int>(L), list.data(),
                                   &touch) == 0) {
            traceInt("numtouch=", touch);
            std::vector<double> dist(at(P), 0.0), angle(at(P), 0.0);
            // Regions that do not touch are not merged; their pair is already closed.
            if (touch == 0) {
                traceInt("not_touch_region=", J);
                traceInt("not_touch_region=", S);
            } else if (srfitCalcErrorFlexSurf(mesh, prop, P, list.data(), surfaces[J], dist.data(),
                                              angle.data()) == 0) {
                const double RJ = rmsAngle(prop, list, angle, 0, L);
                const double RS = rmsAngle(prop, list, angle, L, list.size());
                const double RU = rmsAngle(prop, list, angle, 0, list.size());
                bool reject = false;
                // t is angtol. Mode 1 needs both halves to fit, and modes 2 and 3 need J's part
                // and the whole union to fit. Any other mode accepts every touching pair.
                if (mode == 1) reject = RJ > angtol || RS > angtol;
                if (mode == 2 || mode == 3) reject = RJ > angtol || RU > angtol;
                if (!reject) {
                    // Every member loses its flag and J then regains its own, since J is one of
                    // the members.
                    for (int m : members) {
                        rep[at(m)] = J;
                        flags[m] = 0;
                    }
                    flags[J] = 1;
                    for (int i = 0; i < P; i++) {
                        const int p = list[at(i)];
                        map[p] = J;
                        weight[p] = prop.area[at(p)] * angle[at(i)] * angle[at(i)];
                    }
                    // S's area moves to J and its surface is freed; its proxy record is left as it
                    // is.
                    area[at(J)] += area[at(S)];
                    area[at(S)] = 0.0;
                    cagdFreBsf(&surfaces[S]);
                    // After the rewrite, no region in use may still have S as its survivor; if one
                    // does, the loop returns 1 with the merge already applied.
                    for (int j = 1; j <= n; j++) {
                        if (flags[j] != 0 && rep[at(j)] == S) {
                            traceError(kTraceLoop, 1);
                            return 1;
                        }
                    }
                    int snum = 0;
                    for (int j = 1; j <= n; j++) snum += flags[j] != 0 ? 1 : 0;
                    double esum = 0.0;
                    // The error sum covers polygons 1..loop.num-1; polygon 0 is left out, as in
                    // the other sums.
                    for (int p = 1; p < mesh.loop.num; p++) esum += weight[p];
                    traceInt("snum=", snum);
                    // The relation is logged as the angle recovered from its cosine; a cosine of 1
                    // logs 0.
                    traceReal("relation=", takenCos < 1.0 ? degrees(takenCos) : 0.0);
                    traceReal("errorsum=", esum);
                    refitSurvivor(mesh, prop, kind, list, J, proxies, surfaces, weight);
                }
            }
        }
        loop++;
        // loop counts iterations with or without a merge; since each iteration closes one pair,
        // npair also bounds it.
        if (loop >= npair) break;
    }
    traceInt("**maxloop=", npair);
    traceInt("**loop=", loop);
    return 0;
}

int srfit4MergePairFlexSurf1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int kind, int mode, double distol, double angtol, double maxangtol,
                             double realrate, int n, unsigned char* flags, PolyProxy* proxies,
                             FlexProxy* surfaces, int* map, double* weight) {
    TraceFrame frame(kTraceDriver, "srfit4MergePairFlexSurf1");
    traceReal("basetol=", distol);
    traceReal("baseang=", angtol);
    traceReal("maxangtol=", maxangtol);
    std::vector<RegionProp> rprop(at(n) + 1, RegionProp{});
    std::vector<double> flatness(at(n) + 1, 0.0);
    // Room for 16 pairs per region, passed to srfitGenPairRegion as its limit.
    const int capacity = 16 * n + 1;
    std::vector<RegionPair> pairs(at(capacity), RegionPair{});
    PolygonSet set;
    srfitInitPolygonSet(&set);
    // The set groups loops by the incoming map and stays fixed through the loop.
    int status = srfitGenPolygonSet(mesh.loop.num, n, map, &set);
    if (status == 0) status = srfitCalcBaseRegionProp(mesh, prop, n, flags, set, rprop.data());
    if (status == 0)
        status = srfitCalcFlatRegionProp(mesh, prop, n, flags, set, rprop.data(), flatness.data());
    int npair = 0;
    if (status == 0)
        status = srfitGenPairRegion(mesh, n, flags, map, capacity, &npair, pairs.data());
    // Sized only once npair is known; after an earlier failure npair is 0 and these arrays are
    // empty.
    std::vector<unsigned char> marks(at(npair), 0), open(at(npair), 0);
    std::vector<double> relation(at(npair), 0.0);
    if (status == 0)
        status = srfit2FindNotPairing2(mesh, prop, emarks, n, flags, rprop.data(), flatness.data(),
                                       map, set, realrate, npair, pairs.data(), marks.data());
    // Reads the marks and fills the open flags and relation values that the loop consumes.
    if (status == 0)
        status = srfitCalcRelationValueFlexSurf(mesh, prop, flags, rprop.data(), set, surfaces,
                                                npair, pairs.data(), marks.data(), open.data(),
                                                relation.data());
    if (status == 0) {
        int start = 0;
        for (int j = 1; j <= n; j++) start += flags[j] != 0 ? 1 : 0;
        traceInt("start_region=", start);
        status = srfit4MergePairRegionFlexSurf1(
            mesh, prop, npair, pairs.data(), open.data(), relation.data(), kind, mode, angtol,
            maxangtol, n, rprop.data(), set, flags, proxies, surfaces, map, weight);
    }
    // On failure, flags, map and weight may already hold the merges made so far.
    if (status != 0) {
        traceError(kTraceDriver, status);
        return status;
    }
    // Flags are rebuilt from the map: a region is in use exactly when some polygon 1..loop.num-1
    // maps to it, so regions emptied by the loop drop out and flag 0 is cleared.
    std::vector<int> count(at(n) + 1, 0);
    for (int p = 1; p < mesh.loop.num; p++)
        if (map[p] >= 0 && map[p] <= n) count[at(map[p])]++;
    std::fill(flags, flags + n + 1, static_cast<unsigned char>(0));
    int end = 0;
    for (int j = 1; j <= n; j++) {
        if (count[at(j)] == 0) continue;
        flags[j] = 1;
        end++;
    }
    traceInt("end_region=", end);
    return 0;
}

int srfit4MergeFilletRegion1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, int n, unsigned char* flags,
                             int* map) {
    TraceFrame frame(kTraceWorker, "srfit4MergeFilletRegion1");
    // A negative region count does nothing and returns 0.
    if (n < 0) return 0;
    const int np = mesh.loop.num;
    // Per-polygon arrays indexed by polygon number; every sum below skips polygon 0.
    std::vector<double> dist(at(np), 0.0), angle(at(np), 0.0), weight(at(np), 0.0);
    std::vector<PolyProxy> proxies(at(n) + 1);
    std::vector<FlexProxy> surfaces(at(n) + 1);
    double area = 0.0;
    for (int p = 1; p < np; p++) area += prop.area[at(p)];
    // Area-weighted RMS angle, sqrt(error sum / total area). Example: a total area of 100 and an
    // error sum of 400 give 2 degrees.
    auto rms = [&](double e) { return area > 1e-100 ? std::sqrt(e / area) : 0.0; };
    auto errorSum = [&] {
        double e = 0.0;
        for (int p = 1; p < np; p++) e += weight[at(p)];
        return e;
    };
    // Fits one biquadratic proxy per flagged region and fills each polygon's distance and angle
    // error.
    int status = srfitGenSecondFlexSurf(mesh, prop, n, flags, map, proxies.data(), surfaces.data(),
                                        dist.data(), angle.data());
    if (status == 0) {
        // Each weight is the polygon's area times its squared angle error, the measure that the
        // loop and the refit compare.
        for (int p = 1; p < np; p++) weight[at(p)] = prop.area[at(p)] * angle[at(p)] * angle[at(p)];
        const double e = errorSum();
        traceReal("errorsum3-0=", e);
        traceReal("meanang=", rms(e));
        // upperang logs the same value as meanang.
        traceReal("upperang=", rms(e));
        traceInt("*ismooth=", 0);
        // Proxy kind 2, with errorcalc as the merge mode.
        status = srfit4MergePairFlexSurf1(mesh, prop, emarks, 2, errorcalc, distol, angtol,
                                          maxangtol, realrate, n, flags, proxies.data(),
                                          surfaces.data(), map, weight.data());
    }
    if (status == 0) {
        const double e = errorSum();
        traceReal("errorsum3=", e);
        traceReal("meanang=", rms(e));
        int enumr = 0;
        for (int j = 1; j <= n; j++) enumr += flags[j] != 0 ? 1 : 0;
        traceInt("region_enum=", enumr);
        // The zone-boundary refinements are not part of this tree yet.
        if (boundlevel >= 1 && boundlevel <= 3) status = kFilletMergeRefineMissing;
    }
    // Surfaces are released whether or not the steps above succeeded.
    for (int j = 0; j <= n; j++)
        if (flags[j] != 0) cagdFreBsf(&surfaces[at(j)]);
    for (FlexProxy& s : surfaces) cagdFreBsf(&s);  // safe form: no surface is left behind
    if (status != 0) traceError(kTraceWorker, status);
    return status;
}
