#include "mesh/compact.h"

#include <cstddef>
#include <vector>

#include "mesh/vrtxtable.h"
#include "runtime/trace.h"

static constexpr int kTraceCompact = 22131;
// Steps after which the check gives up on a loop walk.
static constexpr int kCheckWalkLimit = 256;

// Marks the items that the live edges refer to: each live edge itself, its two successors, its
// two loops and its two ends. Numbers outside the tables are ignored.
static void markUsedItems(const MeshData& mesh, std::vector<char>* loops, std::vector<char>* edges,
                          std::vector<char>* vrtxs) {
    for (int i = 0; i < mesh.edge.num; i++) {
        const MeshEdge& e = mesh.edge.list[i];
        if (e.flag == 0) continue;
        (*edges)[i] = 1;
        if (meshEdgeIn(mesh, e.nextA)) (*edges)[e.nextA] = 1;
        if (meshEdgeIn(mesh, e.nextB)) (*edges)[e.nextB] = 1;
        if (meshLoopIn(mesh, e.loopA)) (*loops)[e.loopA] = 1;
        if (meshLoopIn(mesh, e.loopB)) (*loops)[e.loopB] = 1;
        if (meshVrtxIn(mesh, e.start)) (*vrtxs)[e.start] = 1;
        if (meshVrtxIn(mesh, e.end)) (*vrtxs)[e.end] = 1;
    }
}

// Gives the marked items new numbers in table order, from `first`; unmarked items get 0.
// Returns the next free number.
static int numberMarked(const std::vector<char>& marks, int first, int* map) {
    int next = first;
    for (std::size_t i = 0; i < marks.size(); i++) map[i] = marks[i] ? next++ : 0;
    return next;
}

// The new number of an old item: through the map when the number lies in the table, -1 (none)
// otherwise.
static int mapItem(int item, int num, const int* map) {
    return (item >= 0 && item < num) ? map[item] : -1;
}

static bool onExterior(const MeshEdge& e) {
    return e.loopA == 0 || e.loopB == 0;
}

// The edge of out's exterior loop: the old loop-0 edge through the edge map when it is live and
// lies on the boundary (or when no live edge does), else the first live edge with loop 0 on one
// side, else edge 0. Keeps the exterior walk on a boundary cycle after edges were removed.
static int exteriorEdge(const MeshData& mesh, const int* edgemap) {
    int boundary = -1;
    for (int i = 0; i < mesh.edge.num && boundary < 0; i++) {
        const MeshEdge& e = mesh.edge.list[i];
        if (e.flag != 0 && onExterior(e)) boundary = i;
    }
    if (mesh.loop.num > 0) {
        const int old = mesh.loop.list[0].edge;
        if (meshEdgeIn(mesh, old) && mesh.edge.list[old].flag != 0 &&
            (onExterior(mesh.edge.list[old]) || boundary < 0))
            return edgemap[old];
    }
    return boundary >= 0 ? edgemap[boundary] : 0;
}

int mesh3GenCompactObj(const MeshData& mesh, int* loopmap, int* edgemap, int* vrtxmap,
                       MeshData* out) {
    TraceFrame frame(kTraceCompact, "mesh3GenCompactObj");
    *out = MeshData{};
    traceInt("initlp=", mesh.loop.num);
    traceInt("inited=", mesh.edge.num);
    traceInt("initvx=", mesh.vrtx.num);
    traceInt("initbd=", mesh.bound.num);

    std::vector<char> loops(static_cast<std::size_t>(mesh.loop.num), 0);
    std::vector<char> edges(static_cast<std::size_t>(mesh.edge.num), 0);
    std::vector<char> vrtxs(static_cast<std::size_t>(mesh.vrtx.num), 0);
    markUsedItems(mesh, &loops, &edges, &vrtxs);
    if (!loops.empty()) loops[0] = 0;  // the exterior keeps number 0
    const int nloop = numberMarked(loops, 1, loopmap);
    const int nedge = numberMarked(edges, 0, edgemap);
    const int nvrtx = numberMarked(vrtxs, 0, vrtxmap);
    traceInt("newlp=", nloop);
    traceInt("newed=", nedge);
    traceInt("newvx=", nvrtx);
    traceInt("newbd=", mesh.bound.num);

    const int status = mesh3AlcMeshData(nloop, nedge, nvrtx, mesh.bound.num, out);
    if (status != 0) {
        traceError(kTraceCompact, status);
        return status;
    }
    for (int i = 0; i < mesh.edge.num; i++) {
        if (!edges[i]) continue;
        const MeshEdge& e = mesh.edge.list[i];
        MeshEdge& f = out->edge.list[out->edge.num++];
        f.flag = 1;
        f.loopA = mapItem(e.loopA, mesh.loop.num, loopmap);
        f.loopB = mapItem(e.loopB, mesh.loop.num, loopmap);
        f.start = mapItem(e.start, mesh.vrtx.num, vrtxmap);
        f.end = mapItem(e.end, mesh.vrtx.num, vrtxmap);
        f.nextA = mapItem(e.nextA, mesh.edge.num, edgemap);
        f.nextB = mapItem(e.nextB, mesh.edge.num, edgemap);
    }
    out->loop.list[0].flag = 1;
    out->loop.list[0].edge = exteriorEdge(mesh, edgemap);
    out->loop.num = 1;
    for (int i = 1; i < mesh.loop.num; i++) {
        if (!loops[i]) continue;
        MeshLoop& l = out->loop.list[out->loop.num++];
        l.flag = 1;
        l.edge = mapItem(mesh.loop.list[i].edge, mesh.edge.num, edgemap);
    }
    for (int i = 0; i < mesh.vrtx.num; i++) {
        if (!vrtxs[i]) continue;
        const MeshVrtx& v = mesh.vrtx.list[i];
        MeshVrtx& w = out->vrtx.list[out->vrtx.num++];
        w.flag = 1;
        w.edge = mapItem(v.edge, mesh.edge.num, edgemap);
        w.x = v.x;
        w.y = v.y;
        w.z = v.z;
    }
    for (int k = 0; k < 3; k++) out->head[k] = mesh.head[k];
    return 0;
}

// Walks live loop j from its edge by the loop-walk rule: 0 when it closes after three edges; 1
// when its edge does not have it on either side or it closes after another count; 2 when a step
// breaks; 3 when it has not closed after kCheckWalkLimit steps.
static int checkLoopWalk(const MeshData& mesh, int j) {
    const int first = mesh.loop.list[j].edge;
    if (!meshEdgeIn(mesh, first)) return 1;
    const MeshEdge& e0 = mesh.edge.list[first];
    int d;
    if (e0.loopA == e0.loopB || j == e0.loopA) {
        d = e0.start;
    } else if (j == e0.loopB) {
        d = e0.end;
    } else {
        return 1;
    }
    const int firstVrtx = d;
    int f = first;
    for (int step = 1; step <= kCheckWalkLimit; step++) {
        const MeshEdge& e = mesh.edge.list[f];
        int next;
        if (d == e.start) {
            next = e.nextA;
            d = e.end;
        } else if (d == e.end) {
            next = e.nextB;
            d = e.start;
        } else {
            return 2;
        }
        if (next == first && d == firstVrtx) return step == 3 ? 0 : 1;
        if (!meshEdgeIn(mesh, next)) return 2;
        f = next;
    }
    return 3;
}

static bool shareVertex(const MeshEdge& a, const MeshEdge& b) {
    return a.start == b.start || a.start == b.end || a.end == b.start || a.end == b.end;
}

static bool liveVrtx(const MeshData& mesh, int v) {
    return meshVrtxIn(mesh, v) && mesh.vrtx.list[v].flag != 0;
}
static bool liveEdge(const MeshData& mesh, int e) {
    return meshEdgeIn(mesh, e) && mesh.edge.list[e].flag != 0;
}
static bool liveLoop(const MeshData& mesh, int l) {
    return meshLoopIn(mesh, l) && mesh.loop.list[l].flag != 0;
}

int mesh3CheckMeshData(const MeshData& mesh) {
    for (int j = 1; j < mesh.loop.num; j++) {
        if (mesh.loop.list[j].flag == 0) continue;
        const int status = checkLoopWalk(mesh, j);
        if (status != 0) return status;
    }
    // A successor outside the table has no vertex to share.
    for (int i = 0; i < mesh.edge.num; i++) {
        const MeshEdge& e = mesh.edge.list[i];
        if (e.flag == 0) continue;
        if (!meshEdgeIn(mesh, e.nextA) || !shareVertex(e, mesh.edge.list[e.nextA])) return 5;
        if (!meshEdgeIn(mesh, e.nextB) || !shareVertex(e, mesh.edge.list[e.nextB])) return 5;
    }
    for (int i = 0; i < mesh.edge.num; i++) {
        const MeshEdge& e = mesh.edge.list[i];
        if (e.flag == 0) continue;
        if (!liveVrtx(mesh, e.start) || !liveVrtx(mesh, e.end)) return 11;
        if (!liveEdge(mesh, e.nextA) || !liveEdge(mesh, e.nextB)) return 12;
        if (!liveLoop(mesh, e.loopA) || !liveLoop(mesh, e.loopB)) return 13;
    }
    for (int j = 1; j < mesh.loop.num; j++) {
        if (mesh.loop.list[j].flag != 0 && !liveEdge(mesh, mesh.loop.list[j].edge)) return 15;
    }
    // A vertex that live edges end at, but whose own edge does not end at it, has been left
    // behind by the edges it had (vertices no live edge refers to are left over from collapses
    // and are not looked at).
    std::vector<char> used(meshVrtxCount(mesh), 0);
    for (int i = 0; i < mesh.edge.num; i++) {
        const MeshEdge& e = mesh.edge.list[i];
        if (e.flag == 0) continue;
        used[static_cast<std::size_t>(e.start)] = 1;
        used[static_cast<std::size_t>(e.end)] = 1;
    }
    for (int v = 0; v < mesh.vrtx.num; v++) {
        const MeshVrtx& x = mesh.vrtx.list[v];
        if (!used[static_cast<std::size_t>(v)]) continue;
        if (!liveEdge(mesh, x.edge)) return 14;
        const MeshEdge& e = mesh.edge.list[x.edge];
        if (e.start != v && e.end != v) return 14;
    }
    return 0;
}
