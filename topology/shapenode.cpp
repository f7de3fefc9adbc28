/*
 * Adds nodes where region boundaries bend or run long, on top of the base nodes. The loops of each
 * flagged region are cut into lines at the current marks, and each line's vertex chain becomes
 * points, smoothed by a five-point filter when asked. Border lines are split by pntsSplitPolyline.
 * Other lines are cut at corners, where the directions to the points one window back and one
 * window ahead turn by at least the threshold 1 - cos(angle). The chosen chain positions are set
 * in the node marks. topo3ExtraNodeVrtx keeps its base nodes in scratch and writes only line ends
 * and picked nodes into the marks.
 */
#include "topology/shapenode.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "mesh/walk.h"
#include "numerics/polyline.h"
#include "runtime/trace.h"
#include "topology/basenode.h"
#include "topology/loopbuf.h"

static constexpr int kTraceShapeNode = 21091;
static constexpr int kTraceGenNode = 21019;
static constexpr int kTraceExtraNode = 26362;

// Regions with fewer polygons get no shape nodes of topo3AddShapeNode.
static constexpr int kMinRegionPolygons = 8;
// Lines shorter than this get no shape nodes.
static constexpr int kMinShapeEdges = 6;

// The corner threshold of an angle in degrees: 1 - cos(a), pi taken as 2 acos 0.
static double cornerThreshold(double angle) {
    // Example: an angle of 60 gives 1 - 0.5 = 0.5, and an angle of 30 gives about 0.134.
    const double pi = 2.0 * std::acos(0.0);
    return 1.0 - std::cos(angle * pi / 180.0);
}

// The five-point filter of the shape-node steps from p into q (n points, n >= 4).
static void smoothPoints(int n, const double* p, double* q) {
    // The ends are kept, the second and second-to-last points use weights 1, 3, 1 over 5, and
    // interior points take the mean of five. Example with n = 4: there is no interior point, q1 =
    // (p0 + 3 p1 + p2) / 5 and q2 = (p1 + 3 p2 + p3) / 5. Because the second-to-last point reads
    // p[n-3], n must be at least 4.
    for (int k = 0; k < 3; k++) {
        q[k] = p[k];
        q[3 * (n - 1) + k] = p[3 * (n - 1) + k];
        q[3 + k] = (p[k] + 3.0 * p[3 + k] + p[6 + k]) / 5.0;
        q[3 * (n - 2) + k] =
            (p[3 * (n - 3) + k] + 3.0 * p[3 * (n - 2) + k] + p[3 * (n - 1) + k]) / 5.0;
        for (int i = 2; i <= n - 3; i++)
            q[3 * i + k] = (p[3 * (i - 2) + k] + p[3 * (i - 1) + k] + p[3 * i + k] +
                            p[3 * (i + 1) + k] + p[3 * (i + 2) + k]) /
                           5.0;
    }
}

int topoSmoothShapePnt(const MeshData& mesh, int n, const int* vrtx, int capacity, double* points) {
    // Status 1 for fewer than two vertices, 2 when points has too little room, 3 for a vertex
    // outside the mesh; in each case nothing has been written.
    if (n < 2) return 1;
    if (capacity < n) return 2;
    std::vector<double> raw(3 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) {
        if (!meshVrtxIn(mesh, vrtx[i])) return 3;
        const MeshVrtx& v = mesh.vrtx.list[static_cast<std::size_t>(vrtx[i])];
        raw[3 * static_cast<std::size_t>(i)] = v.x;
        raw[3 * static_cast<std::size_t>(i) + 1] = v.y;
        raw[3 * static_cast<std::size_t>(i) + 2] = v.z;
    }
    // Fewer than four points cannot take the filter, so they are copied unchanged.
    if (n < 4) {
        std::copy(raw.begin(), raw.end(), points);
    } else {
        smoothPoints(n, raw.data(), points);
    }
    return 0;
}

// The unit vector from a to b; the zero vector when its squared length is below 1e-100.
static void unitFromTo(const double* a, const double* b, double u[3]) {
    u[0] = b[0] - a[0];
    u[1] = b[1] - a[1];
    u[2] = b[2] - a[2];
    const double s = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    // Coincident points give a zero vector, which makes c exactly 1 in selectCorners rather than
    // dividing by zero.
    if (s < 1e-100) {
        u[0] = u[1] = u[2] = 0.0;
        return;
    }
    const double l = std::sqrt(s);
    u[0] /= l;
    u[1] /= l;
    u[2] /= l;
}

// The corner selection of topoSelectBoundPnt with the first and the last `ends` points excluded
// (topoSelectBoundPnt excludes w at either end).
static void selectCorners(int n, const double* points, int w, int ends, double t, int* count,
                          int* index) {
    *count = 0;
    if (n < 1) return;
    // Both ends of the chain are always in the result, whatever the threshold.
    index[(*count)++] = 0;
    if (n > 1) index[(*count)++] = n - 1;
    std::vector<unsigned char> excluded(static_cast<std::size_t>(n), 0);
    for (int j = 0; j < n; j++)
        if (j < ends || j >= n - ends) excluded[static_cast<std::size_t>(j)] = 1;
    // Each round adds at most one corner, so at most n/8 + 1 corners are added. Example: n = 20
    // gives 3 rounds and at most 5 indices with the ends.
    const int rounds = n / 8 + 1;
    for (int round = 0; round < rounds; round++) {
        int best = -1;
        double value = -1e10;
        for (int j = 0; j < n; j++) {
            if (excluded[static_cast<std::size_t>(j)]) continue;
            // A point counts only when a full window of w fits on both sides of it.
            if (j - w < 0 || j + w >= n) continue;
            double u[3], v[3];
            unitFromTo(points + 3 * j, points + 3 * (j - w), u);
            unitFromTo(points + 3 * j, points + 3 * (j + w), v);
            // c is 1 + cos of the angle between the two directions: 0 on a straight run and near 2
            // where the chain folds back. c reaches t = 1 - cos(angle) when the chain turns by at
            // least angle. Example: angle 30 gives t of about 0.134, and a 30-degree turn gives c
            // = 1 + cos 150, which is about 0.134.
            const double c = 1.0 + u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
            if (c > value) {
                value = c;
                best = j;
            }
        }
        // The best point of this round is below the threshold, so later rounds cannot find a
        // better one.
        if (best < 0 || value < t) break;
        index[(*count)++] = best;
        // Points from best - w up to but not including best + w are excluded, which keeps later
        // corners away from this one.
        for (int j = std::max(best - w, 0); j < std::min(best + w, n); j++)
            excluded[static_cast<std::size_t>(j)] = 1;
    }
    // The sort puts the ends and the corners in chain order.
    std::sort(index, index + *count);
}

int topoSelectBoundPnt(int n, const double* points, int w, double t, int* count, int* index) {
    selectCorners(n, points, w, w, t, count, index);
    return 0;
}

int topoGetNodeOnBound(int n, const double* points, int smooth, double angle, int s, int* count,
                       int* index) {
    TraceFrame frame(kTraceShapeNode, "topoGetNodeOnBound");
    *count = 0;
    if (n < 2) return 1;
    std::vector<double> p(points, points + 3 * static_cast<std::size_t>(n));
    // Smoothing needs at least four points, so shorter chains keep their raw points.
    if (smooth && n > 3) smoothPoints(n, points, p.data());
    // Example: n = 20 gives w = 3, and any n from 32 up gives w = 5.
    const int w = n >= 32 ? 5 : n / 8 + 1;
    int nc = 0;
    std::vector<int> corners(static_cast<std::size_t>(n));
    const int status =
        topoSelectBoundPnt(n, p.data(), w, cornerThreshold(angle), &nc, corners.data());
    // Fill long gaps between consecutive corners at even steps.
    std::vector<unsigned char> chosen(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < nc; i++)
        chosen[static_cast<std::size_t>(corners[static_cast<std::size_t>(i)])] = 1;
    std::vector<int> result(corners.begin(), corners.begin() + nc);
    // Example: corners l = 0 and h = 40 with s = 16 give k = 2 and m = 41 / 3 = 13, so points 13
    // and 26 are added. A gap shorter than s adds nothing.
    for (int i = 0; s > 0 && i + 1 < nc; i++) {
        const int l = corners[static_cast<std::size_t>(i)];
        const int h = corners[static_cast<std::size_t>(i) + 1];
        const int k = (h - l) / s;
        if (k <= 0) continue;
        const int m = (h - l + 1) / (k + 1);
        for (int j = 1; j <= k; j++) {
            const int x = l + j * m;
            // Chosen indices stay distinct and below n, so the result has at most n entries.
            if (x >= h || chosen[static_cast<std::size_t>(x)]) continue;
            chosen[static_cast<std::size_t>(x)] = 1;
            result.push_back(x);
        }
    }
    std::sort(result.begin(), result.end());
    std::copy(result.begin(), result.end(), index);
    *count = static_cast<int>(result.size());
    return status;
}

// The shape nodes of the loops of one region (in buf) into marks. Returns 0 or the status of
// the smoothing or of the split.
static int shapeNodesOfLoops(const MeshData& mesh, const TopoLoopBuf& buf, int smooth, double t,
                             unsigned char* marks) {
    std::vector<int> chain;
    // Single-line loops: even steps along the closed line.
    std::vector<unsigned char> single(static_cast<std::size_t>(buf.nline), 0);
    // li is the running line index and ei is the offset of that line's first edge in buf.edges.
    // Both run across all loops because lines are listed loop by loop.
    for (int l = 0, li = 0, ei = 0; l < buf.nloop; l++) {
        const int nl = buf.loopcount[static_cast<std::size_t>(l)];
        if (nl == 1) {
            single[static_cast<std::size_t>(li)] = 1;
            const int e = buf.ecount[static_cast<std::size_t>(li)];
            if (e >= kMinShapeEdges && topoLineChain(mesh, buf.snode[static_cast<std::size_t>(li)],
                                                     e, buf.edges.data() + ei, &chain)) {
                // Example: e = 20 gives p = 2 and step 6, marking chain[6] and chain[12]. e = 6
                // gives p = 1 and marks chain[3]. k * step stays below e, so a closed line's start
                // node is never marked again.
                const int p = std::clamp(e / 8, 1, 3);
                const int step = e / (p + 1);
                for (int k = 1; k <= p; k++) marks[chain[static_cast<std::size_t>(k * step)]] = 1;
            }
        }
        // ei skips over every line of the loop, also when the loop was not a single line.
        for (int i = 0; i < nl; i++, li++) ei += buf.ecount[static_cast<std::size_t>(li)];
    }
    // Lines of at least kMinShapeEdges edges: cut at their corners. A line on the open border
    // (neighbour 0, single or not) by pntsSplitPolyline. A line between two regions that is not
    // a closed single line (which has its nodes above) by the windowed corner selection, with
    // the first and last kMinShapeEdges edges kept free of corners: one curve is later fitted to
    // every line and a curve round a corner cuts it, but a corner next to a line end would only
    // leave lines too short to carry shape nodes of their own.
    std::vector<double> points;
    std::vector<int> split;
    for (int i = 0, ei = 0; i < buf.nline; ei += buf.ecount[static_cast<std::size_t>(i)], i++) {
        const int e = buf.ecount[static_cast<std::size_t>(i)];
        const bool border = buf.nbr[static_cast<std::size_t>(i)] == 0;
        // Lines too short, and closed single lines between regions, are left out here. The closed
        // single lines already got their even nodes above.
        if (e < kMinShapeEdges || (!border && single[static_cast<std::size_t>(i)])) continue;
        if (!topoLineChain(mesh, buf.snode[static_cast<std::size_t>(i)], e, buf.edges.data() + ei,
                           &chain))
            continue;
        // A line of e edges has e + 1 chain vertices, from its start node to its end node.
        const int n = e + 1;
        points.assign(3 * static_cast<std::size_t>(n), 0.0);
        if (smooth) {
            const int status = topoSmoothShapePnt(mesh, n, chain.data(), n, points.data());
            if (status != 0) return status;
        } else {
            for (int j = 0; j < n; j++) {
                const MeshVrtx& v =
                    mesh.vrtx.list[static_cast<std::size_t>(chain[static_cast<std::size_t>(j)])];
                points[3 * static_cast<std::size_t>(j)] = v.x;
                points[3 * static_cast<std::size_t>(j) + 1] = v.y;
                points[3 * static_cast<std::size_t>(j) + 2] = v.z;
            }
        }
        // The split output has room for n + 2 entries.
        split.assign(static_cast<std::size_t>(n) + 2, 0);
        int ns = 0;
        if (border) {
            const int status = pntsSplitPolyline(n, points.data(), n, t, &ns, split.data());
            if (status != 0) return status;
        } else {
            const int w = n >= 32 ? 5 : n / 8 + 1;
            // The ends value is at least kMinShapeEdges, so short lines with a small w still keep
            // their end stretches free.
            selectCorners(n, points.data(), w, std::max(w, kMinShapeEdges), t, &ns, split.data());
        }
        // The first and last split entries are left out. For selectCorners these are the line's
        // own ends, which are nodes already.
        for (int k = 1; k + 1 < ns; k++)
            marks[chain[static_cast<std::size_t>(split[static_cast<std::size_t>(k)])]] = 1;
    }
    return 0;
}

int topo3AddShapeNode(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                      const PolygonSet& set, int smooth, double dist, double angle, int* count,
                      unsigned char* marks) {
    TraceFrame frame(kTraceShapeNode, "topo3AddShapeNode");
    (void)dist;
    traceInt("numregion=", nregion);
    *count = 0;
    const double t = cornerThreshold(angle);
    TopoLoopBuf buf;
    topoSizeLoopBuf(mesh, kTopoLineLimit, &buf);
    for (int r = 1; r <= nregion; r++) {
        // flags is read at index r for r from 1 to nregion, so it needs nregion + 1 entries.
        if (!flags[r]) continue;
        int n;
        const int* polys;
        if (!topoSetGroup(set, r, &n, &polys) || n < kMinRegionPolygons) continue;
        // A region whose loops cannot be built is skipped without returning its status. Marks set
        // for earlier regions already cut the lines of later regions, because the same array is
        // both read here and written below.
        if (topoLoopsOnNode(mesh, r, n, polys, map, marks, &buf) != 0 || buf.nloop == 0) continue;
        const int status = shapeNodesOfLoops(mesh, buf, smooth, t, marks);
        if (status != 0) return status;
    }
    return 0;
}

int topo2AddShapeNode(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                      int smooth, double dist, double angle, int* count, unsigned char* marks) {
    TraceFrame frame(kTraceShapeNode, "topo2AddShapeNode");
    (void)dist;
    traceInt("numregion=", nregion);
    *count = 0;
    const double t = cornerThreshold(angle);
    TopoLoopBuf buf;
    topoSizeLoopBuf(mesh, kTopoLineLimit, &buf);
    for (int r = 1; r <= nregion; r++) {
        if (!flags[r]) continue;
        if (topoLoopsAllEdges(mesh, r, map, marks, &buf) != 0 || buf.nloop == 0) continue;
        const int status = shapeNodesOfLoops(mesh, buf, smooth, t, marks);
        if (status != 0) return status;
    }
    return 0;
}

int topo3GenNodeVrtx(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                     const PolygonSet& set, int smooth, double dist, double angle,
                     unsigned char* marks) {
    TraceFrame frame(kTraceGenNode, "topo3GenNodeVrtx");
    int count = 0;
    // Order matters: the shape step cuts lines at the base nodes, so those must be in marks first.
    int status = topoGenBaseNode(mesh, map, &count, marks);
    if (status == 0) status = topo3AddBaseNode(mesh, nregion, flags, map, set, &count, marks);
    if (status == 0)
        status =
            topo3AddShapeNode(mesh, nregion, flags, map, set, smooth, dist, angle, &count, marks);
    return status;
}

// The spacing of the extra nodes of a line with neighbour q in a loop of nl lines; 0 for none.
static int extraSpacing(int nl, int q) {
    // Loops of fewer than four lines get extra nodes every 16 points on lines between regions and
    // every 64 on border lines. Loops of four or more lines get them only on border lines.
    if (nl < 4) return q == 0 ? 64 : 16;
    return q == 0 ? 64 : 0;
}

int topo3ExtraNodeVrtx(const MeshData& mesh, int nregion, const unsigned char* flags,
                       const int* map, const PolygonSet& set, int smooth, double dist, double angle,
                       unsigned char* marks) {
    TraceFrame frame(kTraceExtraNode, "topo3ExtraNodeVrtx");
    (void)dist;
    const int nv = std::max(mesh.vrtx.num, 0);
    // The marks start empty. Base nodes stay in the scratch array, so the marks end up holding
    // only line ends and the nodes picked below.
    if (nv > 0) std::memset(marks, 0, static_cast<std::size_t>(nv));
    std::vector<unsigned char> base(static_cast<std::size_t>(std::max(nv, 1)), 0);
    int count = 0;
    int status = topoGenBaseNode(mesh, map, &count, base.data());
    if (status == 0)
        status = topo3DelMultiBaseNode(mesh, nregion, flags, map, set, &count, base.data());
    if (status == 0)
        status = topo3AddNewBaseNode(mesh, nregion, flags, map, set, &count, base.data());
    if (status != 0) return status;

    std::vector<unsigned char> visited(static_cast<std::size_t>(std::max(nv, 1)), 0);
    TopoLoopBuf buf;
    // The room for loops is the mesh's edge count, so a region cannot run out of loop slots.
    topoSizeLoopBuf(mesh, mesh.edge.num, &buf);
    std::vector<double> points;
    std::vector<int> chosen;
    EdgeChain chain{};
    for (int r = 1; r <= nregion; r++) {
        if (!flags[r]) continue;
        int n;
        const int* polys;
        if (!topoSetGroup(set, r, &n, &polys) || n == 0) continue;
        if (topoLoopsOnNode(mesh, r, n, polys, map, base.data(), &buf) != 0 || buf.nloop == 0 ||
            buf.nline == 0)
            continue;
        traceInt("numblop=", buf.nloop);
        for (int l = 0, li = 0, ei = 0; l < buf.nloop; l++) {
            const int nl = buf.loopcount[static_cast<std::size_t>(l)];
            traceInt("numlin=", nl);
            // ei must grow by the current line's count before li moves on, so the increment order
            // here matters.
            for (int i = 0; i < nl; i++, ei += buf.ecount[static_cast<std::size_t>(li)], li++) {
                const int ne = buf.ecount[static_cast<std::size_t>(li)];
                const int s = extraSpacing(nl, buf.nbr[static_cast<std::size_t>(li)]);
                // A line of one edge has no chain and contributes nothing.
                if (polyGetEdgeChainVrtx(mesh, ne, buf.edges.data() + ei, &chain) != 0) continue;
                const int nc = chain.nvrtx;
                const std::vector<int>& cv = chain.vrtx;
                marks[cv[0]] = 1;
                marks[cv[static_cast<std::size_t>(nc) - 1]] = 1;
                // A line gets picked nodes only if at least one of its vertices was not covered by
                // an earlier line. A boundary shared with an already treated region therefore gets
                // only its ends.
                bool fresh = false;
                for (int j = 0; j < nc; j++)
                    fresh = fresh ||
                            !visited[static_cast<std::size_t>(cv[static_cast<std::size_t>(j)])];
                if (s > 0 && fresh) {
                    points.assign(3 * static_cast<std::size_t>(nc), 0.0);
                    for (int j = 0; j < nc; j++) {
                        const MeshVrtx& v =
                            mesh.vrtx
                                .list[static_cast<std::size_t>(cv[static_cast<std::size_t>(j)])];
                        points[3 * static_cast<std::size_t>(j)] = v.x;
                        points[3 * static_cast<std::size_t>(j) + 1] = v.y;
                        points[3 * static_cast<std::size_t>(j) + 2] = v.z;
                    }
                    chosen.assign(static_cast<std::size_t>(nc), 0);
                    int nchosen = 0;
                    status = topoGetNodeOnBound(nc, points.data(), smooth, angle, s, &nchosen,
                                                chosen.data());
                    if (status != 0) return status;
                    traceInt("numnode=", nchosen);
                    for (int k = 0; k < nchosen; k++)
                        marks[cv[static_cast<std::size_t>(chosen[static_cast<std::size_t>(k)])]] =
                            1;
                }
                int marked = 0;
                for (int j = 0; j < nc; j++) {
                    const int v = cv[static_cast<std::size_t>(j)];
                    marked += marks[v] ? 1 : 0;
                    visited[static_cast<std::size_t>(v)] = 1;
                }
                traceInt("mnode=", marked);
            }
        }
    }
    return 0;
}
