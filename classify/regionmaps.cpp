/*
 * Builds a fragment-to-region map in which every fragment carries a fragment number standing for
 * its region. First each fragment is mapped to the lowest-numbered fragment of its classified
 * region. Then the fragments of each sphere, cylinder, cone or stream region are regrouped: sets
 * grow breadth-first over the fragment adjacency bit matrix, each candidate is kept only if a
 * surface check over the set plus the candidate passes, and every member is mapped to its set's
 * seed. Last, the map is projected onto the polygons of flagged fragments and checked, and any
 * value reported bad is undone so that its fragments map to themselves.
 */
#include "classify/regionmaps.h"

#include <algorithm>
#include <vector>

#include "bspline/records.h"
#include "classify/groupcheck.h"
#include "mesh/regionmap.h"
#include "numerics/sort.h"
#include "runtime/trace.h"
#include "segment/proxy.h"

static constexpr int kTraceGenMap = 26140;
static constexpr int kTraceMap1 = 22691;
static constexpr int kTraceRegroup = 29120;

namespace {

// The four regrouping variants.
enum class Regroup { Base2, Base3BySize, Level4Two, Level4Three };

// What every regrouping call reads.
struct RegroupInput {
    const MeshData& mesh;
    const PolygonProp& prop;
    // Dereferenced only by Base3BySize and Level4Three; the two-measure variants receive null.
    const GeomProp* geom;  // the three-measure variants only
    const RegionParam& param;
    // Compared with mean[1] of every check; at level 4 this sum is the only tolerance on the
    // angle, and Level4Two checks nothing else.
    double angtol;  // minangtol, plus flatangtol at level 4
    int nfrag;
    const PolygonSet& set;
    int rowlen;
    const unsigned char* bits;
    const unsigned char* sel;
};

}  // namespace

// Fragments are indexed 1..nfrag directly, so both index vectors need nfrag + 1 entries before any
// start or count is read.
static bool setHoldsFragments(const PolygonSet& set, int nfrag) {
    return set.count.size() > static_cast<size_t>(nfrag) &&
           set.start.size() > static_cast<size_t>(nfrag);
}

// Checks the k members followed by the candidate (members[k] = cand) and tells whether the
// candidate joins. A failing check, or one that makes no surface, rejects it.
static bool candidateJoins(const RegroupInput& in, Regroup v, std::vector<int>& members, int k,
                           int cand) {
    // The candidate is placed at index k so that the base checks see k + 1 contiguous fragments;
    // the caller has members of size k and appends only on acceptance.
    members.resize(static_cast<size_t>(k) + 1);
    members[static_cast<size_t>(k)] = cand;
    const int minpoly = in.param.shapeval;
    // With errorcalc 1 the level-4 variants call the Add checks, which take the k members and the
    // candidate separately; otherwise they refit all k + 1 from scratch like the base variants.
    const bool add = in.param.errorcalc == 1;
    int made = 0;
    PolyProxy proxy{};
    Bsf surface{};
    double mean[3] = {0.0, 0.0, 0.0};
    int status = 0;
    switch (v) {
        case Regroup::Base2:
            status = srfit2ChkBaseSurf2Val(in.mesh, in.prop, in.set, k + 1, members.data(), minpoly,
                                           &made, &proxy, &surface, mean);
            break;
        case Regroup::Base3BySize:
            traceIntArray("island=", members.data(), k + 1);
            status = srfit2ChkBaseSurf3Val(in.mesh, in.prop, *in.geom, in.set, k + 1,
                                           members.data(), minpoly, &made, &proxy, &surface, mean);
            if (status == 0) {
                traceInt("genchk=", made);
                if (made != 0) traceRealArray("errmean=", mean, 3);
            }
            break;
        case Regroup::Level4Two:
            if (add) {
                status = srfit2ChkAddSurf2Val(in.mesh, in.prop, in.set, k, members.data(), cand,
                                              minpoly, &made, &proxy, &surface, mean);
            } else {
                traceIntArray("island=", members.data(), k + 1);
                status = srfit2ChkBaseSurf2Val(in.mesh, in.prop, in.set, k + 1, members.data(),
                                               minpoly, &made, &proxy, &surface, mean);
            }
            break;
        case Regroup::Level4Three:
            if (add) {
                status = srfit2ChkAddSurf3Val(in.mesh, in.prop, *in.geom, in.set, k, members.data(),
                                              cand, minpoly, &made, &proxy, &surface, mean);
            } else {
                traceIntArray("island=", members.data(), k + 1);
                status =
                    srfit2ChkBaseSurf3Val(in.mesh, in.prop, *in.geom, in.set, k + 1, members.data(),
                                          minpoly, &made, &proxy, &surface, mean);
            }
            break;
    }
    // A made surface belongs to the caller whatever the status.
    cagdFreBsf(&surface);
    // Restores the caller's size, so a rejected candidate leaves members unchanged.
    members.resize(static_cast<size_t>(k));
    if (status != 0 || made == 0) return false;
    // Base2 needs mean distance at most mindistol and mean angle at most angtol; Base3BySize also
    // needs mean[2] at most unitang; the level-4 variants drop the distance test.
    switch (v) {
        case Regroup::Base2:
            return mean[0] <= in.param.mindistol && mean[1] <= in.angtol;
        case Regroup::Base3BySize:
            return mean[0] <= in.param.mindistol && mean[1] <= in.angtol &&
                   mean[2] <= in.param.unitang;
        case Regroup::Level4Two:
            return mean[1] <= in.angtol;
        case Regroup::Level4Three:
            return mean[1] <= in.angtol && mean[2] <= in.param.unitang;
    }
    return false;
}

// The seeds of the size-ordered variant: the selected fragments with a polygon, ascending by
// area (the order of mathHeapSortRealIndex).
static std::vector<int> unitsBySize(const RegroupInput& in) {
    std::vector<double> area;
    std::vector<int> id;
    for (int f = 1; f <= in.nfrag; f++) {
        if (in.sel[f] == 0) continue;
        const int c = in.set.count[static_cast<size_t>(f)];
        if (c <= 0) continue;
        const int s = in.set.start[static_cast<size_t>(f)];
        double a = 0.0;
        // The area is the sum of prop.area over the fragment's polygons; polygon numbers outside
        // prop.area add nothing.
        for (int j = s; j < s + c; j++) {
            const int p = in.set.list[static_cast<size_t>(j)];
            if (p >= 0 && static_cast<size_t>(p) < in.prop.area.size())
                a += static_cast<double>(in.prop.area[static_cast<size_t>(p)]);
        }
        area.push_back(a);
        id.push_back(f);
    }
    traceInt("numunit=", static_cast<int>(id.size()));
    // Sorted together with the areas, so units[u] stays the fragment whose area is area[u].
    mathHeapSortRealIndex(static_cast<int>(id.size()), area.data(), id.data());
    return id;
}

// The regrouping of the selection; see the header for the variants.
static int regroup(const RegroupInput& in, Regroup v, int* map) {
    // Any failing input returns 1 before map is touched.
    if (in.nfrag < 0 || in.sel == nullptr || map == nullptr || in.bits == nullptr ||
        !setHoldsFragments(in.set, in.nfrag))
        return 1;
    const size_t nf = static_cast<size_t>(in.nfrag) + 1;
    std::vector<int> group(nf, 0);
    std::vector<unsigned char> visited(nf, 0);
    std::vector<int> nbr(static_cast<size_t>(std::max(in.rowlen, 1)), 0);
    std::vector<int> members;
    const bool bySize = v == Regroup::Base3BySize;
    std::vector<int> units;
    if (bySize) units = unitsBySize(in);
    // Every round groups at least its seed, so this many rounds are enough to place every seed;
    // the loop also ends early once no seed is left.
    const int maxGroups = bySize ? static_cast<int>(units.size()) : in.nfrag;
    int ngroup = 0;
    for (int round = 0; round < maxGroups; round++) {
        int seed = 0;
        if (bySize) {
            // Scans from the end of the sorted units, so the largest ungrouped fragment by area
            // seeds the next set.
            for (int u = static_cast<int>(units.size()) - 1; u >= 0 && seed == 0; u--)
                if (group[static_cast<size_t>(units[static_cast<size_t>(u)])] == 0)
                    seed = units[static_cast<size_t>(u)];
        } else {
            // The lowest-numbered selected fragment not yet in a group is the seed.
            for (int f = 1; f <= in.nfrag && seed == 0; f++)
                if (in.sel[f] != 0 && group[static_cast<size_t>(f)] == 0) seed = f;
        }
        if (seed == 0) break;
        // visited covers only the current round; fragments placed in earlier rounds are excluded
        // through group instead.
        std::fill(visited.begin(), visited.end(), 0);
        visited[static_cast<size_t>(seed)] = 1;
        members.assign(1, seed);
        int k = 1;
        // members grows while it is scanned, so fragments that join are themselves expanded later
        // in the same round, giving breadth-first growth.
        for (int idx = 0; idx < k && idx < in.nfrag; idx++) {
            const int entry = members[static_cast<size_t>(idx)];
            int count = 0;
            const int status = srfitRefNearFragment(entry, in.rowlen, in.bits, &count, nbr.data());
            // The size-ordered variant stops at once, leaving map as written by earlier rounds;
            // the others skip this member's neighbours.
            if (status != 0) {
                if (bySize) return status;
                continue;
            }
            for (int j = 0; j < count; j++) {
                const int q = nbr[static_cast<size_t>(j)];
                if (q < 1 || q > in.nfrag) continue;
                const size_t qi = static_cast<size_t>(q);
                // A rejected candidate is not marked visited, so it is checked again from each
                // later member it neighbours, now against the larger set.
                if (in.sel[q] == 0 || group[qi] != 0 || visited[qi] != 0) continue;
                if (!candidateJoins(in, v, members, k, q)) continue;
                members.push_back(q);
                visited[qi] = 1;
                k++;
            }
        }
        // Group numbers count from 1 so that 0 in group means not yet placed.
        ngroup++;
        traceInt("num=", k);
        if (bySize && k > 0) {
            traceInt("*surfid=", ngroup);
            traceIntArray("island=", members.data(), k);
        }
        // Every member, the seed included, maps to the seed; selected fragments never placed keep
        // the value from srfit2CalcRegionMap1.
        for (int m : members) {
            group[static_cast<size_t>(m)] = ngroup;
            map[m] = seed;
        }
    }
    return 0;
}

int srfit2CalcRegionMap1(int nfrag, int nregion, const std::vector<FragmentClass>& fclass,
                         int* map) {
    TraceFrame trace(kTraceMap1, "srfit2CalcRegionMap1");
    if (nfrag < 0 || nregion < 0 || map == nullptr || fclass.size() <= static_cast<size_t>(nfrag))
        return 1;
    std::vector<int> first(static_cast<size_t>(nregion) + 1, 0);
    // Scanning downward leaves first[r] holding the smallest fragment of region r. Example:
    // regions 2,1,2,0,1 for fragments 1..5 give first[1] = 2 and first[2] = 1.
    for (int f = nfrag; f >= 1; f--) {
        const int r = fclass[static_cast<size_t>(f)].region;
        if (r >= 0 && r <= nregion) first[static_cast<size_t>(r)] = f;
    }
    // Entry 0 and fragments with a region outside 1..nregion stay 0; the example above yields map
    // 1..5 = 1,2,1,0,2.
    for (int f = 0; f <= nfrag; f++) map[f] = 0;
    for (int f = 1; f <= nfrag; f++) {
        const int r = fclass[static_cast<size_t>(f)].region;
        if (r >= 1 && r <= nregion) map[f] = first[static_cast<size_t>(r)];
    }
    return 0;
}

int srfit2CalcRegionMap2(const MeshData& mesh, const PolygonProp& prop, const RegionParam& param,
                         int nfrag, const PolygonSet& set, int rowlen, const unsigned char* bits,
                         const unsigned char* sel, int* map) {
    TraceFrame trace(kTraceRegroup, "srfit2CalcRegionMap2");
    // Level 2, primitive regions: two-measure base check with the plain minangtol.
    const RegroupInput in{mesh,  prop, nullptr, param, param.minangtol,
                          nfrag, set,  rowlen,  bits,  sel};
    return regroup(in, Regroup::Base2, map);
}

int srfit2CalcRegionMap4(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                         const RegionParam& param, int nfrag, const PolygonSet& set, int rowlen,
                         const unsigned char* bits, const unsigned char* sel, int* map) {
    TraceFrame trace(kTraceRegroup, "srfit2CalcRegionMap4");
    // Level 2, stream regions: three-measure base check with seeds taken by descending area.
    const RegroupInput in{mesh, prop, &geom, param, param.minangtol, nfrag, set, rowlen, bits, sel};
    const int status = regroup(in, Regroup::Base3BySize, map);
    if (status != 0) traceError(kTraceRegroup, status);
    return status;
}

int srfit4CalcRegionMap2(const MeshData& mesh, const PolygonProp& prop, const RegionParam& param,
                         const ErrorInfo& info, int nfrag, const PolygonSet& set, int rowlen,
                         const unsigned char* bits, const unsigned char* sel, int* map) {
    TraceFrame trace(kTraceRegroup, "srfit4CalcRegionMap2");
    // Level 4 widens the angle tolerance by flatangtol and no longer tests distance.
    const RegroupInput in{mesh,  prop, nullptr, param, param.minangtol + info.flatangtol,
                          nfrag, set,  rowlen,  bits,  sel};
    return regroup(in, Regroup::Level4Two, map);
}

int srfit4CalcRegionMap3(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                         const RegionParam& param, const ErrorInfo& info, int nfrag,
                         const PolygonSet& set, int rowlen, const unsigned char* bits,
                         const unsigned char* sel, int* map) {
    TraceFrame trace(kTraceRegroup, "srfit4CalcRegionMap3");
    const RegroupInput in{mesh,  prop, &geom,  param, param.minangtol + info.flatangtol,
                          nfrag, set,  rowlen, bits,  sel};
    return regroup(in, Regroup::Level4Three, map);
}

// Both drivers; errinfo null at levels 2 and 3.
static int genRegionMap(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                        const RegionParam& param, const ErrorInfo* errinfo, int nfrag,
                        const unsigned char* fflags, const PolygonSet& set, int rowlen,
                        const unsigned char* bits, int nregion, const std::vector<RegionInfo>& info,
                        const std::vector<FragmentClass>& fclass, int* map) {
    // info is indexed by region number 1..nregion, so it needs more than nregion entries.
    if (fflags == nullptr || info.size() <= static_cast<size_t>(std::max(nregion, 0)) ||
        nfrag < 0 || !setHoldsFragments(set, nfrag))
        return 1;
    // The plain region numbering comes first; each regrouping then overwrites only the fragments
    // it groups.
    int status = srfit2CalcRegionMap1(nfrag, nregion, fclass, map);
    if (status != 0) return status;
    const size_t nf = static_cast<size_t>(nfrag) + 1;
    std::vector<unsigned char> sel(nf, 0);
    for (int i = 1; i <= nregion; i++) {
        const int t = info[static_cast<size_t>(i)].type;
        // Only sphere, cylinder, cone and stream regions are regrouped; fragments of every other
        // region keep their first-fragment value.
        const bool primitive = t == kRegionSphere || t == kRegionCylinder || t == kRegionCone;
        if (!primitive && t != kRegionStream) continue;
        // The selection is rebuilt for each region, so each regrouping sees only that region's
        // fragments and entry 0 stays unselected.
        for (int f = 0; f <= nfrag; f++)
            sel[static_cast<size_t>(f)] = (f >= 1 && fclass[static_cast<size_t>(f)].region == i);
        // The regrouping statuses are not examined: a failing call leaves the plain numbering.
        if (errinfo == nullptr) {
            if (primitive)
                srfit2CalcRegionMap2(mesh, prop, param, nfrag, set, rowlen, bits, sel.data(), map);
            else
                srfit2CalcRegionMap4(mesh, prop, geom, param, nfrag, set, rowlen, bits, sel.data(),
                                     map);
        } else {
            if (primitive)
                srfit4CalcRegionMap2(mesh, prop, param, *errinfo, nfrag, set, rowlen, bits,
                                     sel.data(), map);
            else
                srfit4CalcRegionMap3(mesh, prop, geom, param, *errinfo, nfrag, set, rowlen, bits,
                                     sel.data(), map);
        }
    }
    // The polygon region map of the flagged fragments, and the connectivity check over it.
    std::vector<int> polymap(static_cast<size_t>(std::max(mesh.loop.num, 0)), 0);
    std::vector<unsigned char> marks(nf, 0), bad(nf, 0);
    // Polygons of unflagged fragments stay 0 in polymap, and only flagged fragments are marked for
    // the check.
    for (int f = 1; f <= nfrag; f++) {
        if (fflags[f] == 0) continue;
        const int s = set.start[static_cast<size_t>(f)];
        const int c = set.count[static_cast<size_t>(f)];
        for (int j = s; j < s + c; j++) {
            const int p = set.list[static_cast<size_t>(j)];
            if (p >= 0 && p < mesh.loop.num) polymap[static_cast<size_t>(p)] = map[f];
        }
        marks[static_cast<size_t>(f)] = 1;
    }
    int nbad = 0;
    // bad is indexed by map value; bad[i] set means the region carrying number i failed the check.
    status = srfitChkRegionMap(mesh, nfrag, marks.data(), polymap.data(), &nbad, bad.data());
    if (status != 0) return status;
    traceInt("eregnum=", nbad);
    for (int i = 1; i <= nfrag; i++) {
        if (bad[static_cast<size_t>(i)] == 0) continue;
        traceInt("ifrag=", i);
        // Undoes region i: each fragment mapped to i returns to its own number. Example: if
        // fragments 3, 4 and 7 map to 3 and bad[3] is set, they become 3, 4 and 7.
        for (int f = 1; f <= nfrag; f++)
            if (map[f] == i) map[f] = f;
    }
    return 0;
}

int srfit2GenRegionMap(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                       const RegionParam& param, int nfrag, const unsigned char* fflags,
                       const PolygonSet& set, int rowlen, const unsigned char* bits, int nregion,
                       const std::vector<RegionInfo>& info,
                       const std::vector<FragmentClass>& fclass, int* map) {
    TraceFrame trace(kTraceGenMap, "srfit2GenRegionMap");
    // Null error information selects the level-2 checks and the plain minangtol.
    const int status = genRegionMap(mesh, prop, geom, param, nullptr, nfrag, fflags, set, rowlen,
                                    bits, nregion, info, fclass, map);
    if (status != 0) traceError(kTraceGenMap, status);
    return status;
}

int srfit4GenRegionMap(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                       const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                       const unsigned char* fflags, const PolygonSet& set, int rowlen,
                       const unsigned char* bits, int nregion, const std::vector<RegionInfo>& info,
                       const std::vector<FragmentClass>& fclass, int* map) {
    TraceFrame trace(kTraceGenMap, "srfit4GenRegionMap");
    // Passing the error information selects the level-4 checks, whose angle tolerance adds
    // flatangtol.
    const int status = genRegionMap(mesh, prop, geom, param, &errinfo, nfrag, fflags, set, rowlen,
                                    bits, nregion, info, fclass, map);
    if (status != 0) traceError(kTraceGenMap, status);
    return status;
}
