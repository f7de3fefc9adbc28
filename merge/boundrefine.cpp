/*
 * Re-draws the boundary line between two neighbouring regions of the region map when a curve
 * fitted through that line leaves too many of its points far from it. refineBoundaryPass sums each
 * live region's area and visits the region lines. For a long line between regions of comparable
 * area, refineLine fits a curve and tests how rough the line is. When it is rough,
 * superSmoothRegionBoundaryWork keeps the old line's two edges at each end and walks two edge
 * paths across the mesh along the curve, from near each end to the listed vertex nearest the
 * curve's middle; it then walls off the new line and floods each region's label from its own side.
 * The map is rewritten only when every listed polygon is reached, each side keeps two polygons and
 * the line separates the labels; BoundaryWork is reused across lines, with walls and labels
 * cleared on each return and listed entries kept apart by a growing stamp.
 */
#include "merge/boundrefine.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bspline/eval.h"
#include "bspline/lsqcurve.h"
#include "bspline/project.h"
#include "merge/regionlines.h"
#include "mesh/regionmap.h"
#include "mesh/star.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "topology/closeloop.h"

static constexpr int kTracePass = 29105;
static constexpr int kTraceSmooth = 29115;
static constexpr int kTraceDivide = 26221;
static constexpr int kTraceNewSet = 26819;

// Lines shorter than this are left as they are.
static constexpr int kMinLineEdges = 64;
// Room of the ring about one vertex.
static constexpr int kRingRoom = 256;
// Status of a pass whose scratch memory cannot be had (as a smoothing's).
static constexpr int kStatusNoMemory = kSmoothNoMemory;

// Reports status under trace number trace and returns it.
static int failWith(int trace, int status) {
    traceError(trace, status);
    return status;
}

// The unit vector from p to q, or the zero vector when they (nearly) coincide.
static void unitFromTo(const double p[3], const double q[3], double u[3]) {
    u[0] = q[0] - p[0];
    u[1] = q[1] - p[1];
    u[2] = q[2] - p[2];
    // A squared length below 1e-100 counts as coincident points, so callers get a zero vector
    // instead of dividing by a near-zero length.
    const double sq = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    if (sq < 1e-100) {
        u[0] = u[1] = u[2] = 0.0;
        return;
    }
    const double len = std::sqrt(sq);
    u[0] /= len;
    u[1] /= len;
    u[2] /= len;
}

int srfit3GetNewPolygonSet(const MeshData& mesh, const PolygonSet& set, const int* map, int r,
                           int capacity, int* count, int* list) {
    TraceFrame frame(kTraceNewSet, "srfit3GetNewPolygonSet");
    *count = 0;
    // Region r must index both count and start of the set; otherwise the call gives status 1 with
    // *count 0.
    if (r < 0 || at(r) >= set.count.size() || at(r) >= set.start.size())
        return failWith(kTraceNewSet, 1);
    // Looks for the first listed polygon of r that the map still assigns to r. The set can be
    // stale after earlier re-divisions, so membership is checked against map rather than taken
    // from the set.
    int first = -1;
    for (int m = 0; m < set.count[at(r)]; m++) {
        const int p = set.list[at(set.start[at(r)] + m)];
        if (p >= 0 && p < mesh.loop.num && map[p] == r) {
            first = p;
            break;
        }
    }
    // Polygon 0 counts as no polygon here, as in the floods, so a first of 0 fails like none
    // found; the gathering from this seed is left to srfitGetPolygonSet.
    if (first <= 0) return failWith(kTraceNewSet, 1);
    return srfitGetPolygonSet(mesh, first, map, capacity, count, list);
}

// --- The side flood ---

// Floods label from start over the polygons stamped `stamp` in listed, never across a wall edge
// and never into a labelled polygon.
static int floodSide(const MeshData& mesh, const unsigned char* walls, int label, int start,
                     const std::vector<int>& listed, int stamp, int* labels) {
    const int nloop = mesh.loop.num;
    if (start < 0 || start >= nloop) return 1;
    // The start is labelled even when it carries no stamp, so the caller must clear it afterwards;
    // WorkCleaner does this through starts.
    labels[start] = label;
    std::vector<int> front{start}, next;
    // Breadth-first search by rounds. Each polygon is pushed at most once because it is labelled
    // on entry, so nloop rounds are enough to empty the front.
    for (int round = 0; round < nloop && !front.empty(); round++) {
        next.clear();
        for (int p : front) {
            PolygonWalk w;
            const int status = srfitWalkPolygon(mesh, p, &w);
            if (status != 0) return status;
            for (int s = 0; s < w.count; s++) {
                const int q = w.nbr[s];
                // Loop 0 and out-of-range neighbours are skipped, and only polygons carrying the
                // current stamp can be entered, which keeps the flood inside the listed set.
                if (q <= 0 || q >= nloop || listed[at(q)] != stamp) continue;
                // A wall edge stops the flood; an already labelled polygon, including one reached
                // by the other side's flood, is never relabelled.
                if (walls[w.edge[s]] != 0 || labels[q] != 0) continue;
                labels[q] = label;
                next.push_back(q);
            }
        }
        traceInt("numnext=", static_cast<int>(next.size()));
        front.swap(next);
    }
    return 0;
}

int srfit3DividOneRegion(const MeshData& mesh, int n, const int* list, const unsigned char* emarks,
                         int label, int start, int* labels) {
    TraceFrame frame(kTraceDivide, "srfit3DividOneRegion");
    std::vector<int> listed;
    try {
        // listed is a fresh array for each call, so stamp 1 marks exactly this call's list; a
        // failed allocation gives status 4.
        listed.assign(at(std::max(mesh.loop.num, 0)), 0);
    } catch (const std::bad_alloc&) {
        return failWith(kTraceDivide, 4);
    }
    for (int i = 0; i < n; i++)
        if (list[i] >= 0 && list[i] < mesh.loop.num) listed[at(list[i])] = 1;
    const int status = floodSide(mesh, emarks, label, start, listed, 1, labels);
    if (status != 0) traceError(kTraceDivide, status);
    return status;
}

// --- The path along the curve ---

// Projects point p onto the curve: parameter and foot.
static int projectOnCurve(const Bcv& curve, const double p[3], double* t, double foot[3]) {
    // The first projection seeds t and foot and the refining projection starts from them; the
    // first non-zero status is returned.
    int status = cagdProjPntBcvInit(curve, p, t, foot);
    if (status == 0) status = cagdProjPntBcv(curve, p, t, foot);
    return status;
}

// One step from w: the ring neighbour ahead along the tangent that points best towards the aim
// point. Returns 0 with *v and *edge, 1 when no neighbour lies ahead, -1 when a projection,
// derivative or ring walk fails (w then stays).
static int stepAlong(const MeshData& mesh, const Bcv& curve, int w, double sign, double meanlen,
                     const double window[2], bool* outside, int* v, int* edge) {
    *outside = false;
    double pw[3], foot[3], t = 0.0;
    meshVrtxPoint(mesh, w, pw);
    if (projectOnCurve(curve, pw, &t, foot) != 0) return -1;
    // A foot parameter outside the window means the walk has gone past the span between the two
    // ends; this is reported as 1 and no step is taken.
    if (t < window[0] || t > window[1]) {
        *outside = true;
        return 1;
    }
    double d1[3];
    if (cagdEvalBcvD1(curve, t, d1) != 0) return -1;
    double tan[3];
    const double zero[3] = {0.0, 0.0, 0.0};
    // Normalises the first derivative; a zero derivative leaves tan at zero and fails the step
    // with -1.
    unitFromTo(zero, d1, tan);
    if (mathVecDot3(tan, tan) == 0.0) return -1;
    // sign turns the tangent towards the target's parameter, so the walk heads from s to b along
    // the curve.
    tan[0] *= sign;
    tan[1] *= sign;
    tan[2] *= sign;
    // The aim lies one mean edge length ahead of the foot along the curve, so each step pulls the
    // walk back towards the curve as well as forward.
    const double aim[3] = {foot[0] + meanlen * tan[0], foot[1] + meanlen * tan[1],
                           foot[2] + meanlen * tan[2]};
    double dir[3];
    unitFromTo(pw, aim, dir);
    int nspoke = 0, loops[kRingRoom], edges[kRingRoom], nbrs[kRingRoom];
    double area = 0.0, normal[3];
    if (polyGetVrtxStar(mesh, w, kRingRoom, &nspoke, &area, normal, loops, edges, nbrs) != 0)
        return -1;
    double best = -1e100;
    *v = -1;
    // Neighbours behind the tangent are excluded; among those ahead, the one whose direction best
    // matches the direction to the aim wins, the first one on ties.
    for (int i = 0; i < nspoke; i++) {
        double pv[3], u[3];
        meshVrtxPoint(mesh, nbrs[i], pv);
        unitFromTo(pw, pv, u);
        if (mathVecDot3(tan, u) < 0.0) continue;
        const double score = mathVecDot3(dir, u);
        if (score > best) {
            best = score;
            *v = nbrs[i];
            *edge = edges[i];
        }
    }
    return *v < 0 ? 1 : 0;
}

int srfit3GetBoundEdge(const MeshData& mesh, int s, int b, const Bcv& curve, double meanlen,
                       int capacity, int* count, int* edges) {
    TraceFrame frame(kTraceSmooth, "srfit3GetBoundEdge");
    *count = 0;
    int nring = 0, ringLoops[kRingRoom], ringEdges[kRingRoom], ringVrtx[kRingRoom];
    double area = 0.0, normal[3];
    // The ring of b is fetched once: the walk ends as soon as it reaches any ring vertex of b, and
    // that vertex's ring edge closes the path.
    int status =
        polyGetVrtxStar(mesh, b, kRingRoom, &nring, &area, normal, ringLoops, ringEdges, ringVrtx);
    if (status != 0) return failWith(kTraceSmooth, status);
    if (!meshVrtxIn(mesh, s)) return failWith(kTraceSmooth, kBoundEdgeNoRoom);
    double ps[3], pb[3], fs[3], fb[3], ts = 0.0, tb = 0.0;
    meshVrtxPoint(mesh, s, ps);
    meshVrtxPoint(mesh, b, pb);
    status = projectOnCurve(curve, ps, &ts, fs);
    if (status == 0) status = projectOnCurve(curve, pb, &tb, fb);
    if (status != 0) return failWith(kTraceSmooth, status);
    const double length = mathDistPntPnt(ps, pb);
    traceReal("-spar=", ts);
    traceReal("-epar=", tb);
    traceReal("-length=", length);
    double sign, window[2];
    // The window is the parameter span from s to b widened by 20 % of its length at each end; for
    // example ts = 0.2 and tb = 0.6 give sign 1 and window [0.12, 0.68].
    if (tb > ts) {
        sign = 1.0;
        window[0] = ts - 0.2 * (tb - ts);
        window[1] = tb + 0.2 * (tb - ts);
    } else {
        sign = -1.0;
        window[0] = tb - 0.2 * (ts - tb);
        window[1] = ts + 0.2 * (ts - tb);
    }
    // A mean length of (nearly) 0 would make the budget infinite: no path can be traced.
    const double steps = meanlen > 1e-100 ? length / meanlen + 1.0 : 0.0;
    // The step budget is three times the expected number of edges: length 10 and meanlen 2 give
    // steps 6 and budget 18. Ratios of 1e8 or more are capped at 3e8.
    const long long budget = steps < 1e8 ? 3 * static_cast<long long>(steps) : 300000000LL;
    if (budget <= 0) return failWith(kTraceSmooth, kBoundEdgeLost);
    int w = s;
    for (long long step = 0;;) {
        // This test runs before every step, including the first, so an s that is already a ring
        // vertex of b gives a single edge.
        for (int i = 0; i < nring; i++) {
            if (ringVrtx[i] != w) continue;
            if (*count >= capacity) return failWith(kTraceSmooth, kBoundEdgeNoRoom);
            edges[(*count)++] = ringEdges[i];
            return 0;
        }
        bool outside = false;
        int v = -1, edge = -1;
        // A failing step (-1) leaves w in place and only uses up budget; leaving the window or
        // finding no neighbour ahead ends the walk as lost.
        const int moved = stepAlong(mesh, curve, w, sign, meanlen, window, &outside, &v, &edge);
        if (moved == 1) return failWith(kTraceSmooth, kBoundEdgeLost);
        if (moved == 0) {
            if (*count >= capacity) return failWith(kTraceSmooth, kBoundEdgeNoRoom);
            edges[(*count)++] = edge;
            w = v;
        }
        if (++step >= budget) return failWith(kTraceSmooth, kBoundEdgeLost);
    }
}

// --- The smoothing of one line ---

int srfit3AlcBoundaryWork(const MeshData& mesh, BoundaryWork* work) {
    try {
        // label and listed hold one zeroed entry per loop and wall one per edge; a stamp of 0
        // means that no listed entry is current yet.
        work->label.assign(at(std::max(mesh.loop.num, 0)), 0);
        work->listed.assign(at(std::max(mesh.loop.num, 0)), 0);
        work->wall.assign(at(std::max(mesh.edge.num, 0)), 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    work->stamp = 0;
    return 0;
}

// Clears, on leaving, the walls of the new line and the labels the floods wrote.
struct WorkCleaner {
    BoundaryWork* work;
    const std::vector<int>* line;
    int n;
    const int* list;
    int starts[2];
    ~WorkCleaner() {
        for (int e : *line) work->wall[at(e)] = 0;
        for (int i = 0; i < n; i++)
            if (list[i] >= 0 && at(list[i]) < work->label.size()) work->label[at(list[i])] = 0;
        for (int p : starts)
            if (p >= 0 && at(p) < work->label.size()) work->label[at(p)] = 0;
    }
};

// The loop on the given side of edge e, or -1 outside the loop table.
static int loopOf(const MeshData& mesh, int l) {
    return (l >= 0 && l < mesh.loop.num) ? l : -1;
}

int superSmoothRegionBoundaryWork(const MeshData& mesh, const EdgeChain& chain, const Bcv& curve,
                                  int a, int k, int n, const int* list, double meanlen, int* moved,
                                  int* map, BoundaryWork* work) {
    TraceFrame frame(kTraceSmooth, "superSmoothRegionBoundary");
    *moved = 0;
    const int nv = chain.nvrtx;
    // The chain needs at least five vertices because its first two and last two edges are kept and
    // the paths start at its third and third-from-last vertex.
    if (nv < 5 || chain.nedge != nv - 1 || chain.vrtx.size() < at(nv) ||
        chain.edge.size() < at(nv - 1) || n <= 0 || list == nullptr) {
        return failWith(kTraceSmooth, kSmoothShortChain);
    }
    // Work sized for another mesh is reallocated; a fresh BoundaryWork has empty arrays and is
    // therefore always allocated here.
    if (work->label.size() != at(mesh.loop.num) || work->wall.size() != at(mesh.edge.num) ||
        work->listed.size() != at(mesh.loop.num)) {
        if (srfit3AlcBoundaryWork(mesh, work) != 0) return failWith(kTraceSmooth, kSmoothNoMemory);
    }
    // 1. The middle point of the curve.
    if (curve.nsgm < 1 || curve.brk.size() < at(curve.nsgm + 1))
        return failWith(kTraceSmooth, kSmoothBadStart);
    double mid[3];
    // The curve is evaluated at the middle of its breakpoint range, halfway from brk[0] to
    // brk[nsgm].
    int status = cagdEvalBcv(curve, (curve.brk[0] + curve.brk[at(curve.nsgm)]) / 2.0, mid);
    if (status != 0) return failWith(kTraceSmooth, status);
    // 2, 3. The listed vertex nearest to it.
    const int cap = 3 * n;
    std::vector<int> vlist, path1, path2, line;
    try {
        vlist.assign(at(cap), 0);
        path1.assign(at(cap), 0);
        path2.assign(at(cap), 0);
    } catch (const std::bad_alloc&) {
        return failWith(kTraceSmooth, kSmoothNoMemory);
    }
    int nvrtx = 0;
    status = polyGetLoopSetVrtx(mesh, n, list, cap, &nvrtx, vlist.data());
    if (status != 0) return failWith(kTraceSmooth, status);
    traceInt("nvrtx=", nvrtx);
    int target = -1;
    double minlen = 1e100;
    // target is the listed vertex nearest the curve's middle, the first one on ties; when there is
    // no vertex it stays -1.
    for (int i = 0; i < nvrtx; i++) {
        double p[3];
        meshVrtxPoint(mesh, vlist[at(i)], p);
        const double d = mathDistPntPnt(p, mid);
        if (d < minlen) {
            minlen = d;
            target = vlist[at(i)];
        }
    }
    traceReal("minlen=", minlen);
    // 4, 5. The two sides.
    int c1 = 0, c2 = 0;
    // The first path runs from the chain's third vertex to target; an empty path counts as
    // unreached.
    status =
        srfit3GetBoundEdge(mesh, chain.vrtx[2], target, curve, meanlen, cap, &c1, path1.data());
    if (status == 0 && c1 == 0) status = kSmoothUnreached;
    if (status != 0) return failWith(kTraceSmooth, status);
    status = srfit3GetBoundEdge(mesh, chain.vrtx[at(nv - 3)], target, curve, meanlen, cap, &c2,
                                path2.data());
    if (status == 0 && c2 == 0) status = kSmoothNoSecondPath;
    if (status != 0) return failWith(kTraceSmooth, status);
    // 6. The new line.
    const int ne = nv - 1;
    try {
        line.reserve(at(c1 + c2 + 4));
    } catch (const std::bad_alloc&) {
        return failWith(kTraceSmooth, kSmoothNoMemory);
    }
    // The new line is the chain's first two edges, the first path in order, the second path
    // reversed and the chain's last two edges, so it runs from one end of the chain through target
    // to the other.
    line.push_back(chain.edge[0]);
    line.push_back(chain.edge[1]);
    for (int i = 0; i < c1; i++) line.push_back(path1[at(i)]);
    for (int i = c2 - 1; i >= 0; i--) line.push_back(path2[at(i)]);
    line.push_back(chain.edge[at(ne - 2)]);
    line.push_back(chain.edge[at(ne - 1)]);
    WorkCleaner cleaner{work, &line, n, list, {-1, -1}};
    for (int e : line) {
        if (!meshEdgeIn(mesh, e)) return failWith(kTraceSmooth, kSmoothBadLineEdge);
        work->wall[at(e)] = 1;
    }
    // 7. The start polygons of the two sides.
    const MeshEdge& first = mesh.edge.list[at(chain.edge[0])];
    const int la = loopOf(mesh, first.loopA), lb = loopOf(mesh, first.loopB);
    int sa = -1, sk = -1;
    // The chain's first edge, kept in the new line, must have one loop in a and the other in k;
    // these loops become the flood starts of each side. Loop 0 is excluded.
    if (la > 0 && lb > 0 && map[la] == a && map[lb] == k) {
        sa = la;
        sk = lb;
    } else if (la > 0 && lb > 0 && map[la] == k && map[lb] == a) {
        sa = lb;
        sk = la;
    } else {
        return failWith(kTraceSmooth, kSmoothBadStart);
    }
    cleaner.starts[0] = sa;
    cleaner.starts[1] = sk;
    // 8. Every edge of the new line between two polygons, one of them in a or k.
    for (int e : line) {
        const MeshEdge& g = mesh.edge.list[at(e)];
        const int pa = loopOf(mesh, g.loopA), pb = loopOf(mesh, g.loopB);
        const bool inside =
            pa > 0 && pb > 0 && (map[pa] == a || map[pa] == k || map[pb] == a || map[pb] == k);
        if (!inside) return failWith(kTraceSmooth, kSmoothBadLineEdge);
    }
    // 9. The two floods over the listed polygons.
    if (++work->stamp <= 0) {
        std::fill(work->listed.begin(), work->listed.end(), 0);
        work->stamp = 1;
    }
    for (int i = 0; i < n; i++)
        if (list[i] >= 0 && list[i] < mesh.loop.num) work->listed[at(list[i])] = work->stamp;
    {
        // The trace frames repeat those of srfit3DividOneRegion; its flood runs here directly on
        // the shared arrays.
        TraceFrame divide(kTraceDivide, "srfit3DividOneRegion");
        status = floodSide(mesh, work->wall.data(), a, sa, work->listed, work->stamp,
                           work->label.data());
        if (status != 0) traceError(kTraceDivide, status);
    }
    // k is flooded only after the flood of a succeeds, and the polygons a has labelled are closed
    // to the flood of k.
    if (status == 0) {
        TraceFrame divide(kTraceDivide, "srfit3DividOneRegion");
        status = floodSide(mesh, work->wall.data(), k, sk, work->listed, work->stamp,
                           work->label.data());
        if (status != 0) traceError(kTraceDivide, status);
    }
    if (status != 0) return failWith(kTraceSmooth, status);
    // 10. The counts of both sides.
    int mpoly = 0, kpoly = 0, na = 0, nk = 0;
    bool unreached = false;
    for (int i = 0; i < n; i++) {
        const int p = list[i];
        if (p < 0 || p >= mesh.loop.num) {
            unreached = true;
            continue;
        }
        if (map[p] == a) mpoly++;
        if (map[p] == k) kpoly++;
        const int lab = work->label[at(p)];
        if (lab == a)
            na++;
        else if (lab == k)
            nk++;
        else
            unreached = true;
    }
    traceInt("mpoly=", mpoly);
    traceInt("kpoly=", kpoly);
    if (unreached) return failWith(kTraceSmooth, kSmoothUnreached);
    traceInt("nummpoly=", na);
    traceInt("numkpoly=", nk);
    // 11. Both sides keep at least two polygons.
    if (na < 2 || nk < 2) return failWith(kTraceSmooth, kSmoothSideTooSmall);
    // 12. The new line separates the labels.
    for (int e : line) {
        const MeshEdge& g = mesh.edge.list[at(e)];
        if (work->label[at(g.loopA)] == work->label[at(g.loopB)])
            return failWith(kTraceSmooth, kSmoothNotSeparated);
    }
    // 13. The new division.
    for (int i = 0; i < n; i++) map[list[i]] = work->label[at(list[i])];
    *moved = 1;
    return 0;
}

int superSmoothRegionBoundary(const MeshData& mesh, const EdgeChain& chain, const Bcv& curve, int a,
                              int k, int n, const int* list, double meanlen, int* moved, int* map) {
    // A local BoundaryWork starts with empty arrays, so it is allocated for this one call and
    // freed on return.
    BoundaryWork work;
    return superSmoothRegionBoundaryWork(mesh, chain, curve, a, k, n, list, meanlen, moved, map,
                                         &work);
}

// --- The pass ---

// Scratch of one pass.
struct PassWork {
    // Scratch for one pass, allocated once and reused for every line: pts, wgt and dist are
    // resized for each line, and bound keeps its per-loop and per-edge arrays between smoothings.
    std::vector<double> area;  // per region 0..n
    RegionLineWork lines;
    std::vector<double> pts, wgt, dist;
    BoundaryWork bound;
};

static int allocPassWork(const MeshData& mesh, int n, PassWork* w) {
    try {
        // n + 1 entries, one for each region 0..n.
        w->area.assign(at(n) + 1, 0.0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (srfit3AlcRegionLineWork(mesh, &w->lines) != 0) return 1;
    return srfit3AlcBoundaryWork(mesh, &w->bound);
}

// Whether the fitted curve leaves too many of the line's points far away: the shares of points
// farther than 1 %, 2 % and 3 % of the control-polygon length against 0.8, 0.4 and 0.2.
static bool lineIsRough(const Bcv& curve, int nv, const double* dist) {
    double plen = 0.0;
    cagd2CalcFormPropBcv(curve, &plen);
    // A control-polygon length of (nearly) zero never counts as rough.
    if (plen <= 1e-100) return false;
    int c1 = 0, c2 = 0, c3 = 0;
    for (int i = 0; i < nv; i++) {
        const double r = dist[i] / plen;
        if (r > 0.01) c1++;
        if (r > 0.02) c2++;
        if (r > 0.03) c3++;
    }
    const double r1 = static_cast<double>(c1) / nv;
    const double r2 = static_cast<double>(c2) / nv;
    const double r3 = static_cast<double>(c3) / nv;
    // For example, with 100 points, 25 beyond 3 % give r3 = 0.25 and a rough line, whatever the
    // other two shares are.
    return r3 > 0.2 || r2 > 0.4 || r1 > 0.8;
}

// Fits the line's curve and, when the line is rough, re-divides regions i and k along it.
// Returns true when the line met the roughness test.
static bool refineLine(const MeshData& mesh, const PolygonSet& set, int i, int k, int ni, int e,
                       const int* lineEdges, int deg, int cont, int* map, PassWork* w) {
    EdgeChain chain;
    // A failing chain lookup, allocation or fit counts as a line that did not meet the test.
    if (polyGetEdgeChainVrtx(mesh, e, lineEdges, &chain) != 0) return false;
    const int nv = chain.nvrtx;
    try {
        w->pts.assign(3 * at(nv), 0.0);
        w->wgt.assign(at(nv), 1.0);
        w->dist.assign(at(nv), 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    double length = 0.0;
    for (int v = 0; v < nv; v++) {
        meshVrtxPoint(mesh, chain.vrtx[at(v)], &w->pts[3 * at(v)]);
        if (v > 0) length += mathDistPntPnt(&w->pts[3 * at(v - 1)], &w->pts[3 * at(v)]);
    }
    // meanlen is the mean edge length of the chain and serves as the step length of the boundary
    // walks.
    const double meanlen = length / (nv - 1);
    Bcv curve;
    // The points are fitted with equal weights of 1; dist receives each point's distance, which
    // the roughness test reads.
    if (cagd2LsqFairBcv(nv, w->wgt.data(), w->pts.data(), deg, cont, 1, 1.0, &curve,
                        w->dist.data()) != 0)
        return false;
    if (!lineIsRough(curve, nv, w->dist.data())) return false;
    std::vector<int>& list = w->lines.list;
    int nk = 0;
    // Region k's polygons are written after the first ni entries of the visitor's list, within the
    // room left, so the smoothing gets ni + nk polygons from both regions.
    const int room = static_cast<int>(list.size()) - ni;
    // Returns true even when no polygon of k is found, because the line still met the roughness
    // test.
    if (srfit3GetNewPolygonSet(mesh, set, map, k, room, &nk, list.data() + ni) != 0 || nk <= 0)
        return true;
    int moved = 0;
    const int status = superSmoothRegionBoundaryWork(mesh, chain, curve, i, k, ni + nk, list.data(),
                                                     meanlen, &moved, map, &w->bound);
    // The smoothing's status is only traced; the line counts as refined whether or not the map
    // changed.
    if (moved != 0) {
        traceText("**refine**", "complete");
    } else {
        traceText("**refine**", "noseparation");
        traceInt("retn1=", status);
    }
    return true;
}

// The pass shared by the four names; deg and cont choose the curve.
static int refineBoundaryPass(const MeshData& mesh, const PolygonProp& prop, int n,
                              const unsigned char* regflg, int* map, int deg, int cont) {
    if (n < 0 || regflg == nullptr || map == nullptr) return failWith(kTracePass, 1);
    PolygonSet set;
    // The set is built once from the map at the start and is not rebuilt as lines re-divide
    // regions; srfit3GetNewPolygonSet filters it against the current map.
    int status = srfitGenPolygonSet(mesh.loop.num, n, map, &set);
    if (status != 0) return failWith(kTracePass, status);
    PassWork w;
    if (allocPassWork(mesh, n, &w) != 0) return failWith(kTracePass, kStatusNoMemory);
    for (int r = 1; r <= n; r++) {
        if (regflg[r] == 0) continue;
        // The area of each live region is the sum of its polygons' prop.area; regions that are not
        // live keep 0.
        double sum = 0.0;
        for (int m = 0; m < set.count[at(r)]; m++) {
            const int p = set.list[at(set.start[at(r)] + m)];
            if (p >= 0 && at(p) < prop.area.size()) sum += prop.area[at(p)];
        }
        w.area[at(r)] = sum;
    }
    const int nrefine = srfit3VisitRegionLines(
        mesh, set, n, regflg, map, &w.lines, [&](int i, int ni, int k, int e, const int* edges) {
            const double areaI = w.area[at(i)];
            // Lines of fewer than kMinLineEdges edges, and regions i of (nearly) no area, are
            // skipped before any fit.
            if (e < kMinLineEdges || areaI < 1e-10) return false;
            const double ratio = w.area[at(k)] / areaI;
            // Only regions of comparable area are re-divided: areas of 5 for i and 60 for k give
            // ratio 12, so that line is skipped.
            if (ratio < 0.1 || ratio > 10.0) return false;
            return refineLine(mesh, set, i, k, ni, e, edges, deg, cont, map, &w);
        });
    // Traces the count of lines that met the roughness test; the pass returns 0 whatever the
    // smoothings returned.
    traceInt("**refine_line=", nrefine);
    return 0;
}

int superRefineBoundary(const MeshData& mesh, const PolygonProp& prop, int n,
                        const unsigned char* regflg, int* map) {
    TraceFrame frame(kTracePass, "superRefineBoundary");
    // A degree 3 curve with continuity order 2, the same curve choice as
    // srfit4RefineZoneBoundary1.
    return refineBoundaryPass(mesh, prop, n, regflg, map, 3, 2);
}

int srfit4RefineZoneBoundary1(const MeshData& mesh, const PolygonProp& prop, int n,
                              const unsigned char* regflg, int* map) {
    TraceFrame frame(kTracePass, "srfit4RefineZoneBoundary1");
    return refineBoundaryPass(mesh, prop, n, regflg, map, 3, 2);
}

int srfit4RefineZoneBoundary2(const MeshData& mesh, const PolygonProp& prop, int n,
                              const unsigned char* regflg, int* map) {
    TraceFrame frame(kTracePass, "srfit4RefineZoneBoundary2");
    // A degree 2 curve with continuity order 1, the same curve choice as
    // srfit4RefineZoneBoundary3.
    return refineBoundaryPass(mesh, prop, n, regflg, map, 2, 1);
}

int srfit4RefineZoneBoundary3(const MeshData& mesh, const PolygonProp& prop, int n,
                              const unsigned char* regflg, int* map) {
    TraceFrame frame(kTracePass, "srfit4RefineZoneBoundary3");
    return refineBoundaryPass(mesh, prop, n, regflg, map, 2, 1);
}
