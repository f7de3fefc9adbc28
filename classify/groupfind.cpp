/*
 * Gathers the fragments of one shape class into numbered groups by seeded breadth-first growth
 * over the packed fragment adjacency. srfitGrowFragmentGroups does all the growing. Each finder
 * only builds a GroupGrowthRule and a member test: the plane finder accepts every pair, while the
 * sphere, cylinder and fillet finders go through findRatedGroups, whose test rates the pair's
 * polygon list from srfitPairPolygonList. The fillet rate is computed here by
 * srfit2EvalFilletDomain1; the sphere and cylinder rates come from the domain evaluators. The
 * group map is the only state carried between seeds, and a fragment numbered there is never seeded
 * or admitted again.
 */
#include "classify/groupfind.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/lsqcurve.h"
#include "bspline/records.h"
#include "classify/domaineval.h"
#include "mesh/regionmap.h"
#include "numerics/sort.h"
#include "runtime/trace.h"

static constexpr int kTracePlane = 29120;
// The plane and sphere finders log under the same trace number.
static constexpr int kTraceSphere = 29120;
static constexpr int kTraceCylinder = 29160;
static constexpr int kTraceFillet = 29150;
static constexpr int kTraceFilletRate = 26745;
// Compared as |k| < kMinCurvature, so a curvature of exactly 1e-10 is still taken.
static constexpr double kMinCurvature = 1e-10;

// Whether fragment f's pattern is a candidate of the rule.
static bool isCandidate(const GroupGrowthRule& rule, const FragPattern& p) {
    // A rule zone of 0 accepts every zone; the plane, sphere and cylinder rules use 0, and only
    // the fillet rule names a zone.
    return p.shape == rule.shape && (rule.zone == 0 || p.zone == rule.zone);
}

// Whether a fragment with this pattern can grow a group or join one: a non-zero shape (fillet:
// zone) and a non-zero chart.
static bool canGrow(const GroupGrowthRule& rule, const FragPattern& p) {
    // Under kZoneChart the zone is checked in place of the shape, because that match never
    // compares shapes.
    const int code = rule.match == GroupMatch::kZoneChart ? p.zone : p.shape;
    return code != 0 && p.chart != 0;
}

// Whether g carries the pattern values of f that the rule compares.
static bool samePattern(const GroupGrowthRule& rule, const FragPattern& f, const FragPattern& g) {
    // These are plain equalities and each admitted neighbour equals the member it was reached
    // from, so every member ends up with the seed's compared values.
    switch (rule.match) {
        case GroupMatch::kShapeChart:
            return f.shape == g.shape && f.chart == g.chart;
        case GroupMatch::kZoneShapeChart:
            return f.zone == g.zone && f.shape == g.shape && f.chart == g.chart;
        case GroupMatch::kZoneChart:
            return f.zone == g.zone && f.chart == g.chart;
    }
    // Reached only for a GroupMatch value outside the three listed, which then admits no
    // neighbour.
    return false;
}

int srfitGrowFragmentGroups(const GroupGrowthRule& rule, int nfrag, const FragProp* prop,
                            int adjrow, const unsigned char* adjbits, const FragPattern* pattern,
                            const GroupMemberTest& test, int* count, int* map) {
    *count = 0;
    // map is checked before it is filled; with a negative nfrag only count is written.
    if (nfrag < 0 || map == nullptr) return 1;
    // All nfrag + 1 entries, slot 0 included, are zeroed before the remaining checks, so a
    // rejected call still leaves an empty map.
    std::fill(map, map + nfrag + 1, 0);
    if (nfrag == 0) return 0;
    if (prop == nullptr || pattern == nullptr || adjbits == nullptr || adjrow != nfrag + 1) {
        return 1;
    }
    // Indices 1..nfrag fit with room to spare; the queue never holds more than nfrag members
    // because visited stops any fragment being queued twice in one group.
    const std::size_t size = static_cast<std::size_t>(nfrag) + 2;

    std::vector<double> key;
    std::vector<int> cand;
    // Areas and fragment numbers are built side by side so that the sort carries each fragment
    // number along with its area.
    for (int j = 1; j <= nfrag; j++) {
        if (!isCandidate(rule, pattern[j])) continue;
        key.push_back(prop[j].area);
        cand.push_back(j);
    }
    const int ncand = static_cast<int>(cand.size());
    if (rule.listLog) traceInt("numpattern=", ncand);
    // The seed loop walks cand from the end, which gives the decreasing-area order. Example:
    // candidates 1, 3, 7 with areas 2.0, 5.0, 9.0 are seeded 7, then 3, then 1; if 7's group took
    // 3, seed 3 is passed over.
    mathHeapSortRealIndex(ncand, key.data(), cand.data());

    // visited marks fragments queued in the current group only; map marks those already placed in
    // earlier groups.
    std::vector<unsigned char> visited(size, 0);
    std::vector<int> queue(size, 0);
    std::vector<int> nbr(size, 0);
    int n = 0;
    for (int i = ncand - 1; i >= 0; i--) {
        const int s = cand[static_cast<std::size_t>(i)];
        if (map[s] != 0) continue;
        // Marking the seed stops it from being queued again when a member lists it as a neighbour.
        visited[static_cast<std::size_t>(s)] = 1;
        queue[0] = s;
        int m = 1;
        // Breadth-first: members appended at position m are expanded in turn, and the qi < nfrag
        // bound caps the walk at nfrag entries.
        for (int qi = 0; qi < m && qi < nfrag; qi++) {
            const int f = queue[static_cast<std::size_t>(qi)];
            // A member that cannot grow stays in the group but reaches no neighbours, so a seed
            // that cannot grow, such as a plane fragment with chart 0, becomes a group of one.
            if (!canGrow(rule, pattern[f])) continue;
            if (rule.listLog) traceInt("mfrag=", f);
            int nn = 0;
            // nbr receives the nn neighbours of f. A failing lookup ends all growth with count
            // left at 0 and map numbered only for the groups already finished.
            const int status = srfitRefNearFragment(f, adjrow, adjbits, &nn, nbr.data());
            if (status != 0) {
                traceError(rule.trace, status);
                return status;
            }
            for (int k = 0; k < nn; k++) {
                const int g = nbr[static_cast<std::size_t>(k)];
                // Neighbour numbers outside 1..nfrag are dropped rather than used to index the
                // tables.
                if (g < 1 || g > nfrag) continue;
                if (!canGrow(rule, pattern[g]) || !samePattern(rule, pattern[f], pattern[g])) {
                    continue;
                }
                // A rejected neighbour is not marked visited, so a later member of the same group
                // may still admit it through its own pair.
                if (map[g] != 0 || visited[static_cast<std::size_t>(g)] != 0) continue;
                // The test is given f, not the seed, so admission depends on the pair formed with
                // the member the neighbour was reached from.
                if (!test(f, g, m, queue.data())) continue;
                visited[static_cast<std::size_t>(g)] = 1;
                queue[static_cast<std::size_t>(m++)] = g;
            }
        }
        traceInt("num=", m);
        // Groups are numbered from 1 in seed order, that is, by decreasing seed area.
        n++;
        traceInt(rule.label, n);
        if (rule.listLog) {
            traceIntArray("island=", queue.data(), m);
        } else {
            traceInt("num=", m);
        }
        // Numbering happens only after growth ends. map then keeps these members out of later
        // groups, and visited is cleared so the next seed starts clean.
        for (int k = 0; k < m; k++) {
            const int x = queue[static_cast<std::size_t>(k)];
            map[x] = n;
            visited[static_cast<std::size_t>(x)] = 0;
        }
    }
    *count = n;
    return 0;
}

void srfitPairPolygonList(const PolygonSet& frags, int nfrag, int nloop,
                          const unsigned char* inchart, int f, int g, std::vector<int>* list) {
    // Cleared first, so one vector can be reused across pairs.
    list->clear();
    // f's polygons come before g's; a fragment number out of range contributes nothing.
    for (int x : {f, g}) {
        if (x < 1 || x > nfrag) continue;
        const std::size_t i = static_cast<std::size_t>(x);
        if (i >= frags.start.size() || i >= frags.count.size()) continue;
        const int first = frags.start[i], num = frags.count[i];
        for (int k = 0; k < num; k++) {
            const std::size_t at = static_cast<std::size_t>(first + k);
            // The walk stops at the first position outside the polygon list, dropping the rest of
            // that fragment's entries.
            if (first + k < 0 || at >= frags.list.size()) break;
            const int p = frags.list[at];
            // Only polygons whose in-chart flag is 1 are kept; nloop bounds the reads of the flag
            // array.
            if (p < 0 || p >= nloop || inchart[p] != 1) continue;
            list->push_back(p);
        }
    }
}

// Ignores the mesh, properties and polygon set. With a member test that always accepts, only
// canGrow and samePattern limit growth.
int srfit2FindPlaneGroup(const MeshData& /*mesh*/, const PolygonProp& /*pprop*/,
                         const GeomProp& /*geom*/, const RegionParam& /*param*/, int nfrag,
                         const PolygonSet& /*frags*/, const FragProp* prop, int adjrow,
                         const unsigned char* adjbits, const FragPattern* pattern,
                         const unsigned char* /*inchart*/, int* count, int* map) {
    TraceFrame frame(kTracePlane, "srfit2FindPlaneGroup");
    const GroupGrowthRule rule{kTracePlane, 0,    kPatternPlane, GroupMatch::kShapeChart,
                               "*planeid=", false};
    const GroupMemberTest none = [](int, int, int, int*) { return true; };
    return srfitGrowFragmentGroups(rule, nfrag, prop, adjrow, adjbits, pattern, none, count, map);
}

// Which domain rate a tested finder applies to a pair's polygon list.
enum class PairRate { kSphere, kCylinder, kFillet };

// The growth of a finder whose member test compares a domain rate of the pair with tol.
static int findRatedGroups(const GroupGrowthRule& rule, PairRate which, double tol,
                           const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                           int nfrag, const PolygonSet& frags, const FragProp* prop, int adjrow,
                           const unsigned char* adjbits, const FragPattern* pattern,
                           const unsigned char* inchart, int* count, int* map) {
    // A single list shared by every call of the member test and refilled for each pair.
    std::vector<int> list;
    const int nloop = mesh.loop.num;
    const GroupMemberTest test = [&](int f, int g, int, int*) {
        // Without in-chart flags no pair is admitted, so every candidate ends as a group of its
        // own.
        if (inchart == nullptr) return false;
        srfitPairPolygonList(frags, nfrag, nloop, inchart, f, g, &list);
        const int n = static_cast<int>(list.size());
        double rate = 0.0;
        int status = 0;
        switch (which) {
            case PairRate::kSphere:
                status = srfit2EvalSphereDomain(mesh, pprop, geom, n, list.data(), &rate);
                break;
            case PairRate::kCylinder:
                status = srfit2EvalCylinderDomain(mesh, pprop, geom, n, list.data(), &rate);
                break;
            case PairRate::kFillet:
                status = srfit2EvalFilletDomain1(pprop, geom, n, list.data(), &rate);
                break;
        }
        // A failing evaluator rejects only this pair and does not stop growth; an accepted pair's
        // rate must not exceed tol.
        return status == 0 && rate <= tol;
    };
    return srfitGrowFragmentGroups(rule, nfrag, prop, adjrow, adjbits, pattern, test, count, map);
}

int srfit2FindSphereGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, int nfrag, const PolygonSet& frags,
                          const FragProp* prop, int adjrow, const unsigned char* adjbits,
                          const FragPattern* pattern, const unsigned char* inchart, int* count,
                          int* map) {
    TraceFrame frame(kTraceSphere, "srfit2FindSphereGroup");
    const GroupGrowthRule rule{kTraceSphere, 0,    kPatternSphere, GroupMatch::kZoneShapeChart,
                               "*sphid=",    false};
    // The sphere and cylinder finders share extratol1, while the fillet finder uses extratol2.
    return findRatedGroups(rule, PairRate::kSphere, param.extratol1, mesh, pprop, geom, nfrag,
                           frags, prop, adjrow, adjbits, pattern, inchart, count, map);
}

int srfit2FindCylinderGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                            const RegionParam& param, int nfrag, const PolygonSet& frags,
                            const FragProp* prop, int adjrow, const unsigned char* adjbits,
                            const FragPattern* pattern, const unsigned char* inchart, int* count,
                            int* map) {
    TraceFrame frame(kTraceCylinder, "srfit2FindCylinderGroup");
    const GroupGrowthRule rule{kTraceCylinder, 0,    kPatternCylinder, GroupMatch::kZoneShapeChart,
                               "*cylid=",      false};
    return findRatedGroups(rule, PairRate::kCylinder, param.extratol1, mesh, pprop, geom, nfrag,
                           frags, prop, adjrow, adjbits, pattern, inchart, count, map);
}

int srfit2FindFilletGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, int nfrag, const PolygonSet& frags,
                          const FragProp* prop, int adjrow, const unsigned char* adjbits,
                          const FragPattern* pattern, const unsigned char* inchart, int* count,
                          int* map) {
    TraceFrame frame(kTraceFillet, "srfit2FindFilletGroup");
    // Unlike the other finders, the fillet rule restricts candidates to a zone as well as a shape.
    const GroupGrowthRule rule{kTraceFillet,           kPatternZoneFillet, kPatternFillet,
                               GroupMatch::kZoneChart, "*filletid=",       false};
    return findRatedGroups(rule, PairRate::kFillet, param.extratol2, mesh, pprop, geom, nfrag,
                           frags, prop, adjrow, adjbits, pattern, inchart, count, map);
}

int srfit2EvalFilletDomain1(const PolygonProp& pprop, const GeomProp& geom, int n, const int* list,
                            double* rate) {
    TraceFrame frame(kTraceFilletRate, "srfit2EvalFilletDomain1");
    *rate = 0.0;
    std::vector<double> centre;
    double sum = 0.0;
    int m = 0;
    for (int i = 0; i < n; i++) {
        const int p = list[i];
        const std::size_t j = static_cast<std::size_t>(p);
        // Polygon numbers at or below 0, those beyond any property array, and those without a
        // valid curvature are passed over and do not count toward m.
        if (p <= 0 || j >= geom.valid.size() || j >= geom.kappa.size() ||
            j >= pprop.center.size() || j >= pprop.normal.size() || geom.valid[j] == 0) {
            continue;
        }
        // Example: k = 0.5 at centroid (1, 0, 0) with normal (1, 0, 0) gives centre (-1, 0, 0) and
        // adds radius 2 to sum. A negative k instead puts the centre on the normal's side.
        const double k = static_cast<double>(geom.kappa[j][1]);
        if (std::fabs(k) < kMinCurvature) continue;
        for (int c = 0; c < 3; c++) {
            // Centres are packed as consecutive x, y, z triples, matching the dimension 3 passed
            // to the fit.
            centre.push_back(static_cast<double>(pprop.center[j][c]) -
                             static_cast<double>(pprop.normal[j][c]) / k);
        }
        sum += 1.0 / std::fabs(k);
        m++;
    }
    // With no usable polygon the rate stays 0, and the fillet member test then compares that 0
    // with extratol2 like any other rate.
    if (m == 0) return 0;
    const double radius = sum / m;
    const std::vector<double> weight(static_cast<std::size_t>(m), 1.0);
    std::vector<double> dist(static_cast<std::size_t>(m), 0.0);
    Bcv spine;
    // dist receives each centre's distance from the fitted spine.
    const int status =
        cagd2LsqFairBcv(m, weight.data(), centre.data(), 3, 2, 2, 1.0, &spine, dist.data());
    if (status != 0) {
        // The spine is released on both the failure and the success path.
        cagdFreBcv(&spine);
        traceError(kTraceFilletRate, status);
        return status;
    }
    double sq = 0.0;
    for (double d : dist) sq += d * d;
    *rate = std::sqrt(sq / m) / radius;
    cagdFreBcv(&spine);
    return 0;
}
