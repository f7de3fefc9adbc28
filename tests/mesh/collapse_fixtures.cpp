/*
 * Builds the meshes the collapse tests use and edits them by hand. indexedMesh flattens points
 * into one x, y, z array and passes the indexed triangles to mesh3GenTopology. The torus and
 * open-grid builders lay out grid vertices, split each cell into two triangles along the same
 * diagonal, and both go through indexedMesh. mergeIntoQuad rewrites the winged-edge records
 * directly, using two local helpers to find and relink an edge's predecessor in a loop. sameMesh
 * compares two meshes table by table.
 */
#include "tests/mesh/collapse_fixtures.h"

#include <cmath>

#include "mesh/build.h"

// Each Point3 adds three consecutive doubles, so vertex i sits at xyz[3i..3i+2]. The triangle
// count is tris.size() / 3, so trailing indices beyond a multiple of three are ignored. The status
// of mesh3GenTopology is returned unchanged.
int indexedMesh(const std::vector<Point3>& vrtx, const std::vector<int>& tris, MeshData* mesh) {
    std::vector<double> xyz;
    for (const Point3& p : vrtx) xyz.insert(xyz.end(), p.begin(), p.end());
    return mesh3GenTopology(static_cast<int>(vrtx.size()), xyz.data(),
                            static_cast<int>(tris.size() / 3), tris.data(), mesh);
}

int torusVertex(int nu, int nv, int i, int j) {
    // The double modulo wraps both directions. With nu = 12, i = -1 gives (-1 + 12) % 12 = 11 and
    // i = 12 gives 0. Each wrapped pair is then numbered row by row.
    return ((i % nu) + nu) % nu + nu * (((j % nv) + nv) % nv);
}

int torusGrid(int nu, int nv, double R, double r, MeshData* mesh) {
    const double pi = std::acos(-1.0);
    std::vector<Point3> vrtx;
    // Vertices are pushed with j outer and i inner, so the push order matches the numbering of
    // torusVertex.
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const double u = 2 * pi * i / nu, v = 2 * pi * j / nv;
            // The point lies on a circle of radius R + r cos v in a plane parallel to z = 0. For
            // example, R = 3, r = 1, i = j = 0 gives (4, 0, 0).
            vrtx.push_back({(R + r * std::cos(v)) * std::cos(u),
                            (R + r * std::cos(v)) * std::sin(u), r * std::sin(v)});
        }
    }
    std::vector<int> tris;
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            // The cell corners are a = (i, j), b = (i+1, j), c = (i+1, j+1) and d = (i, j+1).
            // Wrapping lets the last row and column join the first, so the surface closes.
            const int a = torusVertex(nu, nv, i, j), b = torusVertex(nu, nv, i + 1, j);
            const int c = torusVertex(nu, nv, i + 1, j + 1), d = torusVertex(nu, nv, i, j + 1);
            // The two triangles share the diagonal a-c and both follow the cell order a, b, c, d,
            // so every triangle has the same winding.
            tris.insert(tris.end(), {a, b, c, a, c, d});
        }
    }
    return indexedMesh(vrtx, tris, mesh);
}

int openGrid(int n, MeshData* mesh) {
    std::vector<Point3> vrtx;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) vrtx.push_back({double(i), double(j), 0.0});
    std::vector<int> tris;
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            // For n = 4 and cell (0, 0): a = 0, b = 1, c = 6, d = 5, so the diagonal joins
            // vertices 0 and 6.
            const int a = i + (n + 1) * j, b = a + 1, c = b + n + 1, d = a + n + 1;
            // The first triangle is listed as c, a, b rather than a, b, c, so it begins with the
            // diagonal c-a.
            tris.insert(tris.end(), {c, a, b, a, c, d});
        }
    }
    return indexedMesh(vrtx, tris, mesh);
}

// The edge whose successor in loop l is e.
static int edgeBefore(const MeshData& m, int l, int e) {
    // This is a linear scan over every edge that skips dead ones. An edge can border loop l on its
    // A side or its B side, and the side that matches decides which next link is compared with e.
    // If no edge matches, the result is -1.
    for (int i = 0; i < m.edge.num; i++) {
        const MeshEdge& f = m.edge.list[i];
        if (f.flag == 0) continue;
        if ((f.loopA == l && f.nextA == e) || (f.loopB == l && f.nextB == e)) return i;
    }
    return -1;
}

// The link on f's A side is written only when loopA is l; otherwise the B side is written without
// checking loopB.
static void setNext(MeshEdge* f, int l, int next) {
    if (f->loopA == l)
        f->nextA = next;
    else
        f->nextB = next;
}

void mergeIntoQuad(MeshData* m, int e) {
    // e's record is copied by value because it is overwritten below, while its old loops, links
    // and ends are still needed afterwards.
    MeshEdge g = m->edge.list[e];
    const int keep = g.loopA, gone = g.loopB;
    // Both predecessors are found while e still lies in both triangles.
    const int beforeA = edgeBefore(*m, keep, e), beforeB = edgeBefore(*m, gone, e);
    // This splice joins the two triangles into one cycle. If keep runs e, x, y and gone runs e, u,
    // w, then y now continues to u and w continues to x, giving the four-edge cycle x, y, u, w.
    setNext(&m->edge.list[beforeA], keep, g.nextB);
    setNext(&m->edge.list[beforeB], gone, g.nextA);
    // Every other live edge on the gone side is relabelled keep, so the four edges of the cycle
    // all belong to one loop.
    for (int i = 0; i < m->edge.num; i++) {
        MeshEdge& f = m->edge.list[i];
        if (i == e || f.flag == 0) continue;
        if (f.loopA == gone) f.loopA = keep;
        if (f.loopB == gone) f.loopB = keep;
    }
    // e becomes a dead record (flag 0) that still carries its two vertex numbers.
    m->edge.list[e] = MeshEdge{0, -1, -1, g.start, g.end, -1, -1};
    m->loop.list[gone] = MeshLoop{0, 0};
    // keep's stored edge may have been e, so it is reset to beforeA, which is live and lies in the
    // merged loop.
    m->loop.list[keep].edge = beforeA;
    // beforeA ends at e's start and e's nextA starts at its end.
    if (m->vrtx.list[g.start].edge == e) m->vrtx.list[g.start].edge = beforeA;
    // Vertices that stored some other edge keep it.
    if (m->vrtx.list[g.end].edge == e) m->vrtx.list[g.end].edge = g.nextA;
}

// The comparison covers every table entry in index order, dead or live, including flags. Positions
// are compared with exact equality, so two meshes match only when they were built by the same
// arithmetic.
bool sameMesh(const MeshData& a, const MeshData& b) {
    if (a.loop.num != b.loop.num || a.edge.num != b.edge.num || a.vrtx.num != b.vrtx.num)
        return false;
    for (int i = 0; i < a.loop.num; i++) {
        const MeshLoop &p = a.loop.list[i], &q = b.loop.list[i];
        if (p.flag != q.flag || p.edge != q.edge) return false;
    }
    for (int i = 0; i < a.edge.num; i++) {
        const MeshEdge &p = a.edge.list[i], &q = b.edge.list[i];
        if (p.flag != q.flag || p.loopA != q.loopA || p.loopB != q.loopB || p.start != q.start ||
            p.end != q.end || p.nextA != q.nextA || p.nextB != q.nextB)
            return false;
    }
    for (int i = 0; i < a.vrtx.num; i++) {
        const MeshVrtx &p = a.vrtx.list[i], &q = b.vrtx.list[i];
        if (p.flag != q.flag || p.edge != q.edge || p.x != q.x || p.y != q.y || p.z != q.z)
            return false;
    }
    return true;
}
