/*
 * Reads the star of a vertex and simple edge statistics from the edge table, without writing to
 * the mesh. polyWalkVrtxStar turns about the vertex edge by edge, following the next-edge link of
 * the side the vertex holds, and fills the caller's arrays. polyGetVrtxStar runs that walk, then
 * sumSpokeCrosses adds up the cross products of consecutive spokes to give the area and the unit
 * normal. mesh3CalcEdgeLength scans the edge table on its own.
 */
#include "mesh/star.h"

#include <cmath>

#include "numerics/vector.h"

// The sum over the spokes of (Q_i - P) x (Q_(i-1) - P), taking only the terms whose loop
// between spoke i - 1 and spoke i is a polygon (not the exterior loop).
static void sumSpokeCrosses(const MeshData& mesh, int v, int k, const int* loops, const int* nbrs,
                            double s[3]) {
    double p[3], q[3], qp[3];
    meshVrtxPoint(mesh, v, p);
    s[0] = s[1] = s[2] = 0.0;
    for (int i = 0; i < k; i++) {
        // Spoke 0 pairs with the last spoke, so the fan closes around v.
        const int before = (i == 0) ? k - 1 : i - 1;
        // loops[before] is the loop between spoke before and spoke i; loop 0 and negative entries
        // add nothing.
        if (loops[before] <= 0) continue;
        meshVrtxPoint(mesh, nbrs[i], q);
        meshVrtxPoint(mesh, nbrs[before], qp);
        const double a[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const double b[3] = {qp[0] - p[0], qp[1] - p[1], qp[2] - p[2]};
        s[0] += a[1] * b[2] - a[2] * b[1];
        s[1] += a[2] * b[0] - a[0] * b[2];
        s[2] += a[0] * b[1] - a[1] * b[0];
    }
}

int polyWalkVrtxStar(const MeshData& mesh, int v, int maxspoke, int* nspoke, int* loops, int* edges,
                     int* nbrs) {
    *nspoke = 0;
    if (!meshVrtxIn(mesh, v)) return 1;
    const int first = mesh.vrtx.list[v].edge;
    int f = first;
    int k = 0;
    while (true) {
        if (k >= maxspoke) return 2;
        // The link is checked against the table before it is read, so a broken rotation ends with
        // status 1.
        if (f < 0 || f >= mesh.edge.num) return 1;
        const MeshEdge& e = mesh.edge.list[f];
        int next, other, side;
        // With v at the start of the edge the rotation goes on along side B; with v at its end,
        // along side A.
        if (v == e.start) {
            side = e.loopB;
            next = e.nextB;
            other = e.end;
        } else if (v == e.end) {
            side = e.loopA;
            next = e.nextA;
            other = e.start;
        } else {
            return 1;
        }
        if (!meshVrtxIn(mesh, other)) return 1;
        edges[k] = f;
        loops[k] = side;
        nbrs[k] = other;
        *nspoke = ++k;
        // Only a return to the vertex's own first edge closes the rotation; a cycle that never
        // comes back to it runs until maxspoke and status 2.
        if (next == first) return 0;
        f = next;
    }
}

int polyGetVrtxStar(const MeshData& mesh, int v, int maxspoke, int* nspoke, double* area,
                    double normal[3], int* loops, int* edges, int* nbrs) {
    // Zeroed before the walk so that a failing walk leaves the normal zero.
    normal[0] = normal[1] = normal[2] = 0.0;
    const int status = polyWalkVrtxStar(mesh, v, maxspoke, nspoke, loops, edges, nbrs);
    if (status != 0) return status;
    const int k = *nspoke;
    double s[3];
    sumSpokeCrosses(mesh, v, k, loops, nbrs, s);
    const double sq = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
    *area = (sq > 1e-100 ? std::sqrt(sq) : 0.0) / 2.0;
    normal[0] = s[0];
    normal[1] = s[1];
    normal[2] = s[2];
    mathVecNormalize3(normal);
    return 0;
}

int mesh3CalcEdgeLength(const MeshData& mesh, double* minlen, double* maxlen, double* meanlen) {
    double lo = 1e100, hi = -1e100, sum = 0.0;
    int count = 0;
    for (int i = 0; i < mesh.edge.num; i++) {
        const MeshEdge& e = mesh.edge.list[i];
        // Only live edges with both ends in the vertex table count; with none, lo and hi keep
        // their starting values.
        if (e.flag == 0 || !meshVrtxIn(mesh, e.start) || !meshVrtxIn(mesh, e.end)) continue;
        const MeshVrtx& a = mesh.vrtx.list[e.start];
        const MeshVrtx& b = mesh.vrtx.list[e.end];
        const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        const double sq = dx * dx + dy * dy + dz * dz;
        const double len = sq > 1e-100 ? std::sqrt(sq) : 0.0;
        count++;
        sum += len;
        if (len < lo) lo = len;
        if (len > hi) hi = len;
    }
    *minlen = lo;
    *maxlen = hi;
    *meanlen = count > 0 ? sum / count : 0.0;
    return 0;
}
