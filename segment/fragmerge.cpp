/*
 * Groups the flagged fragments into segments of similar normal, using two passes over one shared
 * neighbour table. srfitInitExSegment picks seeds from the largest area down and floods each seed
 * breadth first within an angle tolerance. srfitCalcExSegment then restarts from those seeds alone
 * and grows them best first, each step taking the cheapest candidate by its normal difference to
 * the owning seed. srfitMergeFragment runs both passes on a copy of the flags and rewrites the
 * loop map and flags only afterwards, so a failure leaves its outputs untouched.
 */
#include "segment/fragmerge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "mesh/regionmap.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceMerge = 26319;
static constexpr int kTraceInit = 26121;
static constexpr int kTraceCalc = 26122;
static constexpr double kPi = 3.14159265358979323846;

namespace {

// One neighbour of a fragment with its shared and flagged edge counts.
struct Neighbour {
    // Fragment number of the neighbour, always in 1..n.
    int frag;
    // Edges shared with that neighbour: each raw entry counts 1, and entries are summed when they
    // merge.
    int shared;
    // How many of those shared edges carry a nonzero edge flag.
    int flagged;
};

// The neighbour lists of the flagged fragments, as srfitRefRotChart gives them, built in one pass
// over the loops: per fragment the flagged numbers 1..n across the edges of its live loops,
// ascending, with their edge tallies.
struct NeighbourTable {
    std::vector<std::vector<Neighbour>> list;

    // Only loops 1..nloop-1 add entries, and only when the loop is live, its fragment is flagged
    // and its polygon walk succeeds. Each walked edge into a loop of another fragment in 1..n adds
    // one raw entry. A failed walk drops that loop's edges without notice.
    NeighbourTable(const MeshData& mesh, const unsigned char* eflags, int n,
                   const unsigned char* fflags, const int* map)
        : list(static_cast<size_t>(std::max(0, n)) + 1) {
        PolygonWalk w;
        std::vector<std::vector<Neighbour>> raw(list.size());
        for (int l = 1; l < mesh.loop.num; l++) {
            const int f = map[l];
            if (f < 1 || f > n || fflags[f] == 0) continue;
            if (mesh.loop.list[static_cast<size_t>(l)].flag == 0) continue;
            if (srfitWalkPolygon(mesh, l, &w) != 0) continue;
            for (int k = 0; k < w.count; k++) {
                const int q = w.nbr[k];
                if (q < 0 || q >= mesh.loop.num) continue;
                const int b = map[q];
                if (b == f || b < 1 || b > n) continue;
                raw[static_cast<size_t>(f)].push_back({b, 1, eflags[w.edge[k]] != 0 ? 1 : 0});
            }
        }
        // The stable sort groups equal fragments so that one linear pass can sum each run.
        // Example: raw {3,1,0},{5,1,1},{3,1,1} sorts to {3,1,0},{3,1,1},{5,1,1} and merges to
        // {3,2,1},{5,1,1}. Neighbours whose fragment is unflagged are dropped here.
        for (size_t f = 1; f < raw.size(); f++) {
            std::vector<Neighbour>& r = raw[f];
            std::stable_sort(r.begin(), r.end(), [](const Neighbour& x, const Neighbour& y) {
                return x.frag < y.frag;
            });
            for (const Neighbour& e : r) {
                if (fflags[e.frag] == 0) continue;
                if (!list[f].empty() && list[f].back().frag == e.frag) {
                    list[f].back().shared += e.shared;
                    list[f].back().flagged += e.flagged;
                } else {
                    list[f].push_back(e);
                }
            }
        }
    }
};

}  // namespace

// Whether neighbour e may be taken at all: at most half of its shared edges flagged.
static bool openNeighbour(const Neighbour& e) {
    // Example: 4 shared edges with 2 flagged is open (2 <= 2), but with 3 flagged it is closed. A
    // neighbour with no flagged edge is always open.
    return e.flagged <= 0.5 * e.shared;
}

static const double* normalOf(const FragmentProxy* fp, int f) {
    return fp[f].normal;
}

int srfitInitExSegment(const MeshData& mesh, const unsigned char* eflags, const PolygonProp& prop,
                       int n, const unsigned char* fflags, const int* map, const FragmentProxy* fp,
                       double angtol, int* nseg, int* seeds, int* segment) {
    TraceFrame trace(kTraceInit, "srfitInitExSegment");
    *nseg = 0;
    // With no fragments nothing is seeded and *nseg stays 0.
    if (n < 1) return 0;
    const size_t nf = static_cast<size_t>(n) + 1;
    // Area per fragment is summed from its live loops only; unflagged fragments and slot 0 keep
    // area 0.
    std::vector<double> area(nf, 0.0);
    for (int l = 1; l < mesh.loop.num; l++) {
        const int f = map[l];
        if (f < 1 || f > n || fflags[f] == 0) continue;
        if (mesh.loop.list[static_cast<size_t>(l)].flag == 0) continue;
        area[static_cast<size_t>(f)] += prop.area[static_cast<size_t>(l)];
    }
    std::vector<int> order(nf);
    for (int f = 0; f <= n; f++) order[static_cast<size_t>(f)] = f;
    // order is permuted by area and read below from place n downward, so the largest areas seed
    // first. Place 0 is never read.
    mathHeapSortRealIndex(n + 1, area.data(), order.data());
    for (int f = 0; f <= n; f++) segment[f] = 0;
    const NeighbourTable table(mesh, eflags, n, fflags, map);
    int count = 0;
    std::vector<int> members;
    for (int place = n; place >= 1; place--) {
        const int f = order[static_cast<size_t>(place)];
        // Fragment 0 can land at any place among the zero areas, which is why f == 0 is checked.
        // Fragments already absorbed by an earlier, larger seed are skipped.
        if (f == 0 || fflags[f] == 0 || segment[f] != 0) continue;
        // A seed's segment number is its own fragment number, so every nonzero segment value names
        // a seed fragment.
        segment[f] = f;
        seeds[count++] = f;
        // Members are tested against the seed's normal N, not the normal of the member that
        // reached them, so the segment cannot drift from its seed's direction.
        const double* N = normalOf(fp, f);
        members.assign(1, f);
        // members grows while it is being read, which makes the flood breadth first; the i < n
        // guard bounds the loop.
        for (size_t i = 0; i < members.size() && static_cast<int>(i) < n; i++) {
            for (const Neighbour& e : table.list[static_cast<size_t>(members[i])]) {
                const int h = e.frag;
                if (h == 0 || fflags[h] == 0 || segment[h] != 0 || !openNeighbour(e)) continue;
                // Taking the absolute cosine treats opposite normals as equal. Example: |N . n| =
                // 0.96 gives about 16.3 degrees, which is rejected when angtol is 15. A cosine at
                // or above 1 maps to 0 degrees, which keeps acos inside its domain.
                const double c = std::fabs(mathVecDot3(N, normalOf(fp, h)));
                const double angle = c < 1.0 ? std::acos(c) * 180.0 / kPi : 0.0;
                if (angle > angtol) continue;
                segment[h] = f;
                members.push_back(h);
            }
        }
        const int pair[2] = {f, static_cast<int>(members.size())};
        traceIntArray("expand_segment=", pair, 2);
    }
    int errcnt = 0;
    // errcnt only feeds the log; the call returns 0 either way.
    for (int f = 1; f <= n; f++)
        if (fflags[f] != 0 && segment[f] == 0) errcnt++;
    traceInt("errcnt=", errcnt);
    *nseg = count;
    return 0;
}

namespace {

// The candidates of the best-first assignment with their owners.
struct Candidates {
    // The candidate fragments in list order, kept parallel to cost.
    std::vector<int> frag;
    std::vector<double> cost;
    std::vector<int> owner;  // per fragment
    std::vector<int> slot;   // per fragment: position in frag, -1 when not listed
};

}  // namespace

// Offers the open, flagged neighbours without segment of fragment g to owner s.
static void offerNeighbours(const NeighbourTable& table, const FragmentProxy* fp,
                            const unsigned char* fflags, const int* segment, int g, int s,
                            Candidates* cand) {
    // Costs are measured against the owner's normal Ns even when g is a later member, so every
    // candidate competes on its distance to a seed.
    const double* Ns = normalOf(fp, s);
    for (const Neighbour& e : table.list[static_cast<size_t>(g)]) {
        const int h = e.frag;
        if (!openNeighbour(e) || h == 0 || fflags[h] == 0 || segment[h] != 0) continue;
        const double* nh = normalOf(fp, h);
        // Flipping nh to the side of Ns makes the cost ignore orientation. Example: Ns = (0,0,1)
        // and nh = (0,0.6,0.8) give d = (0,-0.6,0.2) and a cost of 0.4; nh = (0,0,-1) flips to a
        // cost of 0.
        const double sign = mathVecDot3(Ns, nh) < 0.0 ? -1.0 : 1.0;
        const double d[3] = {Ns[0] - sign * nh[0], Ns[1] - sign * nh[1], Ns[2] - sign * nh[2]};
        const double cost = mathVecDot3(d, d);
        const int at = cand->slot[static_cast<size_t>(h)];
        // A new candidate is appended. A listed one changes owner only on a strictly lower cost,
        // so on a tie the earlier offer keeps it.
        if (at < 0) {
            cand->slot[static_cast<size_t>(h)] = static_cast<int>(cand->frag.size());
            cand->frag.push_back(h);
            cand->cost.push_back(cost);
            cand->owner[static_cast<size_t>(h)] = s;
        } else if (cost < cand->cost[static_cast<size_t>(at)]) {
            cand->cost[static_cast<size_t>(at)] = cost;
            cand->owner[static_cast<size_t>(h)] = s;
        }
    }
}

int srfitCalcExSegment(const MeshData& mesh, const unsigned char* eflags, int n,
                       const unsigned char* fflags, const int* map, const FragmentProxy* fp,
                       int nseg, const int* seeds, int* segment, double* cost) {
    TraceFrame trace(kTraceCalc, "srfitCalcExSegment");
    // With n < 0 the outputs are left untouched; with n = 0 only entry 0 is cleared.
    if (n < 0) return 0;
    const size_t nf = static_cast<size_t>(n) + 1;
    for (int f = 0; f <= n; f++) {
        segment[f] = 0;
        cost[f] = 0.0;
    }
    Candidates cand;
    cand.owner.assign(nf, 0);
    cand.slot.assign(nf, -1);
    // Seeds outside 1..n are ignored here and again when neighbours are offered.
    for (int k = 0; k < nseg; k++)
        if (seeds[k] >= 1 && seeds[k] <= n) segment[seeds[k]] = seeds[k];
    const NeighbourTable table(mesh, eflags, n, fflags, map);
    for (int k = 0; k < nseg; k++)
        if (seeds[k] >= 1 && seeds[k] <= n)
            offerNeighbours(table, fp, fflags, segment, seeds[k], seeds[k], &cand);
    traceInt("inext=", static_cast<int>(cand.frag.size()));
    std::vector<double> keys;
    std::vector<int> index;
    // Each step removes one candidate and gives it a segment, so that fragment is never offered
    // again; step <= n bounds the loop.
    for (int step = 0; step <= n && !cand.frag.empty(); step++) {
        const int nc = static_cast<int>(cand.frag.size());
        // The sort permutes keys together with index, so keys[i] is the cost of
        // cand.frag[index[i]]; working on a copy keeps cand.cost in list order.
        keys = cand.cost;
        index.resize(static_cast<size_t>(nc));
        for (int i = 0; i < nc; i++) index[static_cast<size_t>(i)] = i;
        mathHeapSortRealIndex(nc, keys.data(), index.data());
        // The list in sorted order without its first entry, which is taken.
        const int first = cand.frag[static_cast<size_t>(index[0])];
        std::vector<int> frag;
        std::vector<double> kept;
        for (int i = 1; i < nc; i++) {
            frag.push_back(cand.frag[static_cast<size_t>(index[static_cast<size_t>(i)])]);
            kept.push_back(keys[static_cast<size_t>(i)]);
        }
        // The winner joins its owner seed's segment; because segment[s] == s, the stored value is
        // the seed number.
        const int s = cand.owner[static_cast<size_t>(first)];
        segment[first] = segment[s];
        cost[first] = keys[0];
        // After compaction every remaining candidate's slot must point at its new position, or
        // later offers would update the wrong cost.
        cand.slot[static_cast<size_t>(first)] = -1;
        cand.frag.swap(frag);
        cand.cost.swap(kept);
        for (size_t i = 0; i < cand.frag.size(); i++)
            cand.slot[static_cast<size_t>(cand.frag[i])] = static_cast<int>(i);
        // Neighbours of the new member are offered to the same owner s, so the segment spreads
        // outward while costs stay relative to the normal of s.
        offerNeighbours(table, fp, fflags, segment, first, s, &cand);
    }
    return 0;
}

int srfitMergeFragment(const MeshData& mesh, const unsigned char* eflags, const PolygonProp& prop,
                       double angtol, int n, unsigned char* fflags, const FragmentProxy* fp,
                       int* map) {
    TraceFrame trace(kTraceMerge, "srfitMergeFragment");
    traceInt("numfrag=", n);
    if (n < 1) return 0;
    const size_t nf = static_cast<size_t>(n) + 1;
    // Both passes work on this copy; fflags and map change only after both have returned 0.
    std::vector<unsigned char> flags(fflags, fflags + nf);
    std::vector<int> seeds(nf, 0), segment(nf, 0);
    std::vector<double> cost(nf, 0.0);
    int nseg = 0;
    int status = srfitInitExSegment(mesh, eflags, prop, n, flags.data(), map, fp, angtol, &nseg,
                                    seeds.data(), segment.data());
    traceInt("numex=", nseg);
    if (status == 0)
        status = srfitCalcExSegment(mesh, eflags, n, flags.data(), map, fp, nseg, seeds.data(),
                                    segment.data(), cost.data());
    if (status != 0) {
        traceError(kTraceMerge, status);
        return status;
    }
    // Each live loop 1..nloop-1 of a flagged fragment takes its segment's seed number, or 0 when
    // no seed reached its fragment.
    for (int l = 1; l < mesh.loop.num; l++) {
        const int f = map[l];
        if (f < 1 || f > n || flags[static_cast<size_t>(f)] == 0) continue;
        if (mesh.loop.list[static_cast<size_t>(l)].flag == 0) continue;
        map[l] = segment[static_cast<size_t>(f)];
    }
    // Segment values are seed numbers, and every seed is flagged, so afterwards exactly the seeds
    // stay flagged.
    for (int f = 0; f <= n; f++) fflags[f] = 0;
    for (int f = 1; f <= n; f++)
        if (flags[static_cast<size_t>(f)] != 0 && segment[static_cast<size_t>(f)] != 0)
            fflags[segment[static_cast<size_t>(f)]] = 1;
    return 0;
}
