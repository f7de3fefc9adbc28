/*
 * Repairs a region map in place, in an order the callers keep: srfit2ChkRegionMap marks split
 * regions by flooding against the counts of a polygon set built from the current map, and
 * srfit3RemapExRegion cuts only the marked regions, taking each region's polygons from that same
 * set. Detached pieces change map but not the set, so the set grows stale once a remap runs.
 * srfit2ResetRegionFlag then rebuilds the flags from the map's counts. Child detection reads those
 * flags, and each merge writes map and flags directly.
 */
#include "classify/childregion.h"

#include <algorithm>
#include <vector>

#include "bspline/records.h"
#include "mesh/regionmap.h"
#include "numerics/index.h"
#include "runtime/trace.h"
#include "segment/proxy.h"

// The remap routines and the child merge share trace number 29104.
static constexpr int kTraceRemap = 29104;
static constexpr int kTraceCheck = 21999;
static constexpr int kTraceChild = 24225;

// Room of the piece tables of one region: labels and sizes of at most this many pieces.
static constexpr int kMaxPieces = 257;

int srfit2ResetRegionFlag(const MeshData& mesh, int n, unsigned char* flags, const int* map) {
    TraceFrame frame(kTraceRemap, "srfit2ResetRegionFlag");
    if (n < 0) return 0;
    // Entry 0 counts polygons without a region; no flag is derived from it.
    std::vector<int> count(at(n) + 1, 0);
    for (int p = 1; p < mesh.loop.num; p++) {
        const int r = map[p];
        if (r >= 0 && r <= n) count[at(r)]++;
    }
    // The old flags are copied before clearing, because every revival and mini-region decision
    // compares against the flags as they were on entry.
    const std::vector<unsigned char> old(flags, flags + n + 1);
    std::fill(flags, flags + n + 1, static_cast<unsigned char>(0));
    for (int r = 1; r <= n; r++) {
        const int c = count[at(r)];
        // With 8 polygons a region is flagged whatever its old flag; with 3 it stays flagged only
        // if it was flagged, so a small region is never revived.
        if (c > 7) {
            flags[r] = 1;
            if (old[at(r)] == 0) traceInt("revival=", r);
        } else if (c >= 1 && old[at(r)] != 0) {
            flags[r] = 1;
            traceInt("mini_region=", r);
        }
    }
    return 0;
}

int srfit2ChkRegionMap(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                       const PolygonSet& set, int* count, unsigned char* split) {
    TraceFrame frame(kTraceCheck, "srfit2ChkRegionMap");
    *count = 0;
    std::fill(split, split + n + 1, static_cast<unsigned char>(0));
    // set.count has one entry per region number plus entry 0, so region numbers above ngroup have
    // no list and are skipped.
    const int ngroup = static_cast<int>(set.count.size()) - 1;
    for (int r = 1; r <= n && r <= ngroup; r++) {
        if (flags[r] == 0 || set.count[at(r)] <= 0) continue;
        const int p = set.list[at(set.start[at(r)])];
        // The first listed polygon must still carry the number; otherwise the flood would start in
        // another region.
        if (map[p] != r) continue;
        int size = 0;
        if (srfitGetRegionSize(mesh, map, p, r, &size) != 0) continue;
        // A set count of 40 against a flood of 25 means the region lies in at least two pieces.
        if (size != set.count[at(r)]) {
            split[r] = 1;
            *count += 1;
        }
    }
    return 0;
}

int srfit3RemapExRegion(const MeshData& mesh, const PolygonSet& set, int n,
                        const unsigned char* split, unsigned char* changed, int* map) {
    TraceFrame frame(kTraceRemap, "srfit3RemapExRegion");
    const int ngroup = static_cast<int>(set.count.size()) - 1;
    // One label per loop, with room for at least one entry, reused for every region because
    // srfit3RemapLocalRegion zeroes it on each call.
    std::vector<int> label(at(std::max(mesh.loop.num, 1)), 0);
    std::vector<int> tobi(kMaxPieces - 1, 0);
    for (int r = 1; r <= n && r <= ngroup; r++) {
        if (split[r] == 0) continue;
        const int npoly = set.count[at(r)];
        traceInt("tobi_region=", r);
        traceInt("npoly=", npoly);
        if (npoly <= 0) continue;
        // The region's polygons are copied out of the set before any piece is handed away.
        const std::vector<int> list(set.list.begin() + set.start[at(r)],
                                    set.list.begin() + set.start[at(r)] + npoly);
        int ntobi = 0;
        if (srfit3RemapLocalRegion(mesh, npoly, list.data(), r, n, map, &ntobi, tobi.data(),
                                   label.data()) != 0)
            continue;
        traceInt("numtobi=", ntobi);
        std::vector<int> piece;
        // Each piece is gathered by scanning the list for its label and remapped at once, so a
        // later piece counts earlier handed pieces under their new region.
        for (int k = 0; k < ntobi; k++) {
            piece.clear();
            for (int p : list)
                if (label[at(p)] == tobi[at(k)]) piece.push_back(p);
            srfit3RemapTobiRegion(mesh, static_cast<int>(piece.size()), piece.data(), n, map);
        }
        changed[r] = 1;
    }
    return 0;
}

int srfit3RemapLocalRegion(const MeshData& mesh, int npoly, const int* list, int region, int n,
                           const int* map, int* ntobi, int* tobi, int* label) {
    TraceFrame frame(kTraceRemap, "srfit3RemapLocalRegion");
    traceInt("numpoly=", npoly);
    *ntobi = 0;
    std::fill(label, label + mesh.loop.num, 0);
    // Every listed polygon is checked before any labelling; a status of 1 means the set no longer
    // matches the map.
    for (int i = 0; i < npoly; i++)
        if (map[list[i]] != region) return 1;
    if (npoly <= 0) return 0;
    int pieceLabel[kMaxPieces] = {};
    int pieceSize[kMaxPieces] = {};
    int npiece = 0;
    // Piece labels start above n so they never collide with a region number 1..n.
    int lab = n + 1;
    int start = list[0];
    std::vector<int> flood(at(npoly), 0);
    for (int attempt = 0; attempt < kMaxPieces; attempt++) {
        int size = 0;
        if (srfitGetRegionList(mesh, map, start, region, npoly, &size, flood.data()) != 0)
            continue;  // the next attempt repeats the flood
        if (size == 0) break;
        traceInt("zregion=", lab);
        traceInt("zpoly=", size);
        // The flood covers the polygons connected to start within the region, and labelling them
        // excludes them from the next seed search.
        for (int i = 0; i < size; i++) label[flood[at(i)]] = lab;
        pieceLabel[npiece] = lab;
        pieceSize[npiece] = size;
        npiece++;
        int next = 0;
        // Loop 0, the exterior, is never a region polygon, so next == 0 means every listed polygon
        // is labelled.
        for (int i = 0; i < npoly && next == 0; i++)
            if (label[list[i]] == 0) next = list[i];
        if (next == 0) break;
        if (npiece >= kMaxPieces) return 2;
        start = next;
        lab++;
    }
    if (npiece == 0) return 0;
    int keep = 0;
    // The strict comparison keeps the first of equal largest pieces: sizes 10, 30, 30 keep the
    // second.
    for (int k = 1; k < npiece; k++)
        if (pieceSize[k] > pieceSize[keep]) keep = k;
    traceInt("xregion=", pieceLabel[keep]);
    for (int k = 0; k < npiece; k++)
        if (k != keep) tobi[(*ntobi)++] = pieceLabel[k];
    return 0;
}

int srfit3RemapTobiRegion(const MeshData& mesh, int npoly, const int* list, int n, int* map) {
    TraceFrame frame(kTraceRemap, "srfit3RemapTobiRegion");
    traceInt("numii=", npoly);
    std::vector<int> count(at(std::max(n, 0)) + 1, 0);
    for (int i = 0; i < npoly; i++) {
        const int p = list[i];
        PolygonWalk walk{};
        // A polygon whose ring walk fails contributes no edges.
        if (srfitWalkPolygon(mesh, p, &walk) != 0) continue;
        for (int k = 0; k < walk.count; k++) {
            const int q = walk.nbr[k];
            if (q < 0 || q >= mesh.loop.num) continue;
            const int r = map[q];
            // Edges into the piece's own number are not counted, which leaves out the kept piece
            // and the other pieces not yet handed away.
            if (r != map[p] && r >= 0 && r <= n) count[at(r)]++;
        }
    }
    int best = 0;
    int maxnum = 0;
    // The search starts at 1, so polygons across an edge that carry 0 never choose the target.
    for (int r = 1; r <= n; r++) {
        if (count[at(r)] > maxnum) {
            maxnum = count[at(r)];
            best = r;
        }
    }
    traceInt("maxnum=", maxnum);
    if (best != 0)
        for (int i = 0; i < npoly; i++) map[list[i]] = best;
    return 0;
}

int srfit3CheckChildRegion(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                           int* count, unsigned char* child, int* parent) {
    TraceFrame frame(kTraceChild, "srfit3CheckChildRegion");
    *count = 0;
    if (n < 0) return 0;
    std::fill(child, child + n + 1, static_cast<unsigned char>(0));
    std::fill(parent, parent + n + 1, 0);
    NearMap near;
    const int status = srfitNearRegionMap(mesh, n, flags, map, &near);
    if (status != 0) {
        traceError(kTraceChild, status);
        return status;
    }
    std::vector<int> nbr(at(n) + 1, 0);
    for (int r = 1; r <= n; r++) {
        if (flags[r] == 0) continue;
        int k = 0;
        srfitRefNearRegion(near, r, &k, nbr.data());
        // k is the number of neighbouring regions; exactly one makes r a child, and nbr[0] is its
        // parent.
        if (k != 1) continue;
        child[r] = 1;
        parent[r] = nbr[0];
        *count += 1;
    }
    return 0;
}

// Mean distance and angle of the n listed loops against a flex proxy; the error arrays are
// zeroed first, so polygons without values count as 0.
static int meanFlexError(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                         const FlexProxy& surf, double* dmean, double* amean) {
    // The division by n is reached only with n > 0, because srfit3MergeChildRegion returns earlier
    // on an empty list.
    std::vector<double> dist(at(n), 0.0), angle(at(n), 0.0);
    const int status =
        srfitCalcErrorFlexSurf(mesh, prop, n, loops, surf, dist.data(), angle.data());
    if (status != 0) return status;
    double ds = 0.0, as = 0.0;
    for (int i = 0; i < n; i++) {
        ds += dist[at(i)];
        as += angle[at(i)];
    }
    *dmean = ds / n;
    *amean = as / n;
    return 0;
}

int srfit3MergeChildRegion(const MeshData& mesh, const PolygonProp& prop, int nm, const int* mlist,
                           int nk, const int* klist, int mregion, int kregion, int kind,
                           double distol, double angtol, unsigned char* flags, int* map) {
    TraceFrame frame(kTraceRemap, "srfit3MergeChildRegion");
    traceInt("mpoly=", nm);
    traceInt("kpoly=", nk);
    if (nm <= 0 || nk <= 0) return 0;
    double centre[3] = {};
    LocalAxis axis{};
    PolySrf quad{};
    double resid = 0.0;
    // The parent's quadric fit supplies the centre, axis and surface in whose frame the flex proxy
    // is built.
    int status = srfitCalcPolySetSrf2(mesh, nm, mlist, centre, &axis, &quad, &resid);
    if (status != 0) {
        traceError(kTraceRemap, status);
        return status;
    }
    // The quadric is fitted for every kind, so a fit failure is reported even when the kind merges
    // nothing.
    if (kind != 2 && kind != 3) return 0;
    FlexProxy surf{};
    int made = 0;
    status = kind == 2 ? srfitCalcSecondFlexSurf(mesh, nm, mlist, centre, axis, quad, &made, &surf)
                       : srfitCalcThirdFlexSurf(mesh, nm, mlist, centre, axis, quad, &made, &surf);
    if (status == 0 && made != 0) {
        double dp = 0.0, ap = 0.0, dk = 0.0, ak = 0.0;
        status = meanFlexError(mesh, prop, nm, mlist, surf, &dp, &ap);
        if (status == 0) status = meanFlexError(mesh, prop, nk, klist, surf, &dk, &ak);
        if (status == 0) {
            // The tolerance widens to twice the parent's own mean error: with distol 0.05 and dp
            // 0.04, D is 0.08, and a child at mean distance 0.06 passes.
            const double D = std::max(distol, 2.0 * dp);
            const double A = std::max(angtol, 2.0 * ap);
            traceReal("xdisttol=", D);
            traceReal("xangltol=", A);
            traceReal("kdist=", dk);
            traceReal("kangl=", ak);
            // A child standing at a large angle to its parent (the flat bottom of a blind hole
            // whose only neighbour is the wall) stays apart even when it lies close.
            if (dk <= D && ak <= A) {
                traceText("*merge=", "child_region");
                traceInt("mregion=", mregion);
                traceInt("kregion=", kregion);
                for (int i = 0; i < nk; i++) map[klist[i]] = mregion;
                flags[kregion] = 0;
            }
        }
    }
    // The proxy is freed on every path past its declaration, also when no surface was made or an
    // error routine failed.
    cagdFreBsf(&surf);
    if (status != 0) traceError(kTraceRemap, status);
    return status;
}
