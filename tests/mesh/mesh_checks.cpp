/*
 * Checks a winged-edge mesh using only two traversals: walking the edges around a loop and
 * rotating the edges around a vertex. walkLoop and rotateVertex follow the nextA and nextB links
 * chosen by which end of the current edge the vertex is, and return empty whenever a link is out
 * of range or not incident. checkMesh tests edges first, then requires every live loop to walk as
 * a closed triangle, then walks loop 0 when any boundary edge exists, then rotates every live
 * vertex, and it reports only the first failure. countLive tallies live items, and meshVolume sums
 * signed tetrahedra over the triangle walks.
 */
#include "tests/mesh/mesh_checks.h"

#include <cstdio>

// The start vertex is chosen by the side of the first edge the loop lies on: side A starts at the
// edge's start and side B at its end. Each step crosses to the other end of the current edge,
// leaving by nextA from a start and by nextB from an end. A triangle returns its three vertices
// after three steps.
std::vector<int> walkLoop(const MeshData& m, int L, int maxSteps) {
    std::vector<int> verts;
    int e0 = m.loop.list[L].edge;
    if (e0 < 0 || e0 >= m.edge.num) return {};
    const MeshEdge& first = m.edge.list[e0];
    int v;
    // An edge with the same loop on both sides is walked from its start.
    if (first.loopA == L || first.loopA == first.loopB)
        v = first.start;
    else if (first.loopB == L)
        v = first.end;
    else
        return {};
    int firstVertex = v, e = e0;
    // maxSteps bounds a walk whose links form a cycle that misses the first edge.
    for (int step = 0; step < maxSteps; step++) {
        verts.push_back(v);
        const MeshEdge& g = m.edge.list[e];
        int next;
        if (v == g.start) {
            next = g.nextA;
            v = g.end;
        } else if (v == g.end) {
            next = g.nextB;
            v = g.start;
        } else {
            return {};
        }
        if (next < 0 || next >= m.edge.num) return {};
        e = next;
        // The walk ends only when both the edge and the vertex match. An edge with the loop on
        // both sides is met twice, once in each direction, so the edge alone does not end it.
        if (e == e0 && v == firstVertex) return verts;
    }
    return {};
}

// Around v the step leaves by nextB when v is the edge's start and by nextA when it is the end,
// which is the reverse of walkLoop. edge.num + 1 steps are enough to visit every edge, so a
// rotation that never returns ends empty.
std::vector<int> rotateVertex(const MeshData& m, int v) {
    std::vector<int> edges;
    int f0 = m.vrtx.list[v].edge, f = f0;
    for (int step = 0; step <= m.edge.num; step++) {
        if (f < 0 || f >= m.edge.num) return {};
        edges.push_back(f);
        const MeshEdge& g = m.edge.list[f];
        if (v == g.start)
            f = g.nextB;
        else if (v == g.end)
            f = g.nextA;
        else
            return {};
        if (f == f0) return edges;
    }
    return {};
}

// snprintf cuts the text at 159 characters.
static std::string fail(const char* what, int item) {
    char text[160];
    std::snprintf(text, sizeof text, "%s (item %d)", what, item);
    return text;
}

std::string checkMesh(const MeshData& m) {
    // Loop 0 must exist and carry flag 1 even on a closed mesh.
    if (m.loop.num < 1 || m.loop.list[0].flag != 1) return "loop 0 is not live";
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& g = m.edge.list[e];
        // An edge is live exactly when both of its sides name a loop, and its flag must then be
        // exactly 1.
        bool live = g.loopA >= 0 && g.loopB >= 0;
        if (live != (g.flag == 1)) return fail("edge flag disagrees with its sides", e);
        if (g.start < 0 || g.start >= m.vrtx.num || g.end < 0 || g.end >= m.vrtx.num)
            return fail("edge vertex out of range", e);
        if (!live) continue;
        if (!m.vrtx.list[g.start].flag || !m.vrtx.list[g.end].flag)
            return fail("live edge with a dead vertex", e);
        // walkLoop tolerates such an edge, but a valid mesh may not contain one.
        if (g.loopA == g.loopB) return fail("edge with one loop on both sides", e);
    }
    for (int L = 1; L < m.loop.num; L++) {
        if (!m.loop.list[L].flag) continue;
        // 16 steps is far more than a triangle needs, so a broken walk fails fast.
        std::vector<int> verts = walkLoop(m, L, 16);
        if (verts.size() != 3) return fail("live loop is not a closed triangle walk", L);
    }
    // A closed mesh has no edge with loop 0 on a side, so its loop 0 is not walked.
    bool boundary = false;
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& g = m.edge.list[e];
        if (g.flag && (g.loopA == 0 || g.loopB == 0)) boundary = true;
    }
    if (boundary) {
        int e0 = m.loop.list[0].edge;
        if (e0 < 0 || e0 >= m.edge.num || !m.edge.list[e0].flag ||
            (m.edge.list[e0].loopA != 0 && m.edge.list[e0].loopB != 0))
            return "loop 0 does not name a live boundary edge";
        // Loop 0 can be long, so it uses the default cap of 100000 steps.
        if (walkLoop(m, 0).empty()) return "the walk of loop 0 does not close";
    }
    for (int v = 0; v < m.vrtx.num; v++) {
        const MeshVrtx& p = m.vrtx.list[v];
        if (!p.flag) continue;
        if (p.edge < 0 || p.edge >= m.edge.num || !m.edge.list[p.edge].flag)
            return fail("live vertex without a live edge", v);
        const MeshEdge& g = m.edge.list[p.edge];
        if (g.start != v && g.end != v) return fail("vertex edge not incident", v);
        if (rotateVertex(m, v).empty()) return fail("rotation about vertex does not close", v);
    }
    return "";
}

MeshCounts countLive(const MeshData& m) {
    MeshCounts c;
    // Loop 0 is not counted, and a flag counts only when it is exactly 1.
    for (int L = 1; L < m.loop.num; L++) c.loops += m.loop.list[L].flag == 1;
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& g = m.edge.list[e];
        if (g.flag != 1) continue;
        c.edges++;
        if (g.loopA == 0 || g.loopB == 0) c.boundaryEdges++;
    }
    for (int v = 0; v < m.vrtx.num; v++) c.vertices += m.vrtx.list[v].flag == 1;
    return c;
}

// Each triangle adds a · (b × c), six times the signed volume of its tetrahedron with the origin.
// For (1,0,0), (0,1,0), (0,0,1) that is 1, giving 1/6. Loops whose walk is not a triangle are
// skipped.
double meshVolume(const MeshData& m) {
    double vol = 0;
    for (int L = 1; L < m.loop.num; L++) {
        if (!m.loop.list[L].flag) continue;
        std::vector<int> t = walkLoop(m, L, 16);
        if (t.size() != 3) continue;
        const MeshVrtx &a = m.vrtx.list[t[0]], &b = m.vrtx.list[t[1]], &c = m.vrtx.list[t[2]];
        vol += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
               a.z * (b.x * c.y - b.y * c.x);
    }
    return vol / 6.0;
}
