#include "surface/confill.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/project.h"
#include "runtime/trace.h"

using Size = std::size_t;

static constexpr int kTrace = 26218;

// The vertex chain of line L walked from its start node (forward) or from its end node
// (backward) along its edges. Returns 0; 1 when an edge does not touch the current vertex;
// 3 when the edges run out before the far node's vertex; 4 when a node or edge is out of range.
static int walkChain(const MeshData& mesh, const BrepModel& topo, const BrepLine& line,
                     bool forward, std::vector<int>* chain) {
    const int nnode = topo.nodes.num;
    if (line.snode < 1 || line.snode > nnode || line.enode < 1 || line.enode > nnode) return 4;
    if (static_cast<int>(line.edge.size()) < line.nedge) return 4;
    const int sv = topo.nodes.entries[static_cast<Size>(line.snode)].vrtx;
    const int ev = topo.nodes.entries[static_cast<Size>(line.enode)].vrtx;
    if (!meshVrtxIn(mesh, sv) || !meshVrtxIn(mesh, ev)) return 4;
    int cur = forward ? sv : ev;
    const int target = forward ? ev : sv;
    chain->assign(1, cur);
    for (int q = 0; q < line.nedge; q++) {
        const int e = line.edge[static_cast<Size>(forward ? q : line.nedge - 1 - q)];
        if (!meshEdgeIn(mesh, e)) return 4;
        const MeshEdge& ed = mesh.edge.list[static_cast<Size>(e)];
        int next;
        if (ed.start == cur) {
            next = ed.end;
        } else if (ed.end == cur) {
            next = ed.start;
        } else {
            return 1;
        }
        if (!meshVrtxIn(mesh, next)) return 4;
        chain->push_back(next);
        cur = next;
        if (next == target) return 0;
    }
    return 3;
}

// Positions (in walk order) of the chain vertices to keep. The kept set is counted from the
// line's start node: 0, s, 2s, ... below c and c - 1 for c >= 64, all vertices otherwise; a walk
// from the end node takes the same vertices in reverse order.
static std::vector<int> keptPositions(int c, bool forward) {
    std::vector<int> keep;
    if (c >= 64) {
        const int s = c / 64 + 1;
        for (int p = 0; p < c; p += s) keep.push_back(p);
        if (keep.back() < c - 1) keep.push_back(c - 1);
    } else {
        for (int p = 0; p < c; p++) keep.push_back(p);
    }
    if (!forward) {
        std::vector<int> rev;
        for (auto it = keep.rbegin(); it != keep.rend(); ++it) rev.push_back(c - 1 - *it);
        keep = rev;
    }
    return keep;
}

namespace {
// Running counters and per-mesh-vertex scratch of one fill.
struct FillState {
    int nline = 0, nvrtx = 0, npnt = 0;
    std::vector<int> conVrtx;  // constraint vertex of a mesh vertex, -1 none
    std::vector<int> first;    // first point of a mesh vertex, -1 none
    std::vector<int> latest;   // latest point of a mesh vertex, -1 none
};
}  // namespace

// Capacities usable without overrunning the record's arrays.
static int lineCap(const ConSurf& c) {
    int cap = c.nline;
    if (static_cast<int>(c.lineStart.size()) < cap) cap = static_cast<int>(c.lineStart.size());
    if (static_cast<int>(c.lineCount.size()) < cap) cap = static_cast<int>(c.lineCount.size());
    if (static_cast<int>(c.lineSurf.size()) < cap) cap = static_cast<int>(c.lineSurf.size());
    return cap;
}
static int vrtxCap(const ConSurf& c) {
    int cap = c.nvrtx;
    if (static_cast<int>(c.vrtxFlag.size()) < cap) cap = static_cast<int>(c.vrtxFlag.size());
    if (static_cast<int>(c.vrtxXyz.size()) / 3 < cap) cap = static_cast<int>(c.vrtxXyz.size()) / 3;
    if (static_cast<int>(c.vrtxFirst.size()) < cap) cap = static_cast<int>(c.vrtxFirst.size());
    return cap;
}
static int pntCap(const ConSurf& c) {
    int cap = c.npnt;
    if (static_cast<int>(c.pntFlag.size()) < cap) cap = static_cast<int>(c.pntFlag.size());
    if (static_cast<int>(c.pntXyz.size()) / 3 < cap) cap = static_cast<int>(c.pntXyz.size()) / 3;
    if (static_cast<int>(c.pntUv.size()) / 2 < cap) cap = static_cast<int>(c.pntUv.size()) / 2;
    if (static_cast<int>(c.pntNext.size()) < cap) cap = static_cast<int>(c.pntNext.size());
    if (static_cast<int>(c.pntVrtx.size()) < cap) cap = static_cast<int>(c.pntVrtx.size());
    if (static_cast<int>(c.pntSurf.size()) < cap) cap = static_cast<int>(c.pntSurf.size());
    return cap;
}

// Adds the point of mesh vertex w on surface i (its foot) and, when new, w's constraint vertex.
// *dist receives |P - foot|. Returns 0, 1 (vertex table full), 2 (point table full) or the
// projection status.
static int addPoint(const MeshData& mesh, int w, int i, const RegionProp& f, const Bsf& s,
                    FillState* st, ConSurf* con, double* dist) {
    double p[3];
    meshVrtxPoint(mesh, w, p);
    const Size sw = static_cast<Size>(w);
    if (st->conVrtx[sw] < 0) {
        if (st->nvrtx >= vrtxCap(*con)) return 1;
        const Size v = static_cast<Size>(st->nvrtx);
        con->vrtxFlag[v] = 1;
        for (int d = 0; d < 3; d++) con->vrtxXyz[3 * v + static_cast<Size>(d)] = p[d];
        con->vrtxFirst[v] = st->npnt;
        st->conVrtx[sw] = st->nvrtx++;
        st->first[sw] = st->npnt;
    }
    // The point table is tested before the ring link so that a full table leaves no link to an
    // entry that does not exist.
    if (st->npnt >= pntCap(*con)) return 2;
    double local[3], uv[2], foot[3];
    for (int a = 0; a < 3; a++) {
        const double* ax = a == 0 ? f.axisX : a == 1 ? f.axisY : f.axisZ;
        local[a] = (p[0] - f.origin[0]) * ax[0] + (p[1] - f.origin[1]) * ax[1] +
                   (p[2] - f.origin[2]) * ax[2];
    }
    int status = cagdProjPntBsfInit(s, local, uv, foot);
    if (status != 0) return status;
    status = cagdProjPntBsf(s, local, uv, foot);
    if (status != 0) return status;
    if (st->latest[sw] >= 0) con->pntNext[static_cast<Size>(st->latest[sw])] = st->npnt;
    st->latest[sw] = st->npnt;
    const Size q = static_cast<Size>(st->npnt);
    double model[3];
    for (int d = 0; d < 3; d++)
        model[d] = f.origin[d] + foot[0] * f.axisX[d] + foot[1] * f.axisY[d] + foot[2] * f.axisZ[d];
    con->pntFlag[q] = 1;
    for (int d = 0; d < 3; d++) con->pntXyz[3 * q + static_cast<Size>(d)] = model[d];
    con->pntUv[2 * q] = uv[0];
    con->pntUv[2 * q + 1] = uv[1];
    con->pntVrtx[q] = st->conVrtx[sw];
    con->pntNext[q] = -1;
    con->pntSurf[q] = i;
    st->npnt++;
    const double dx = p[0] - model[0], dy = p[1] - model[1], dz = p[2] - model[2];
    const double d2 = dx * dx + dy * dy + dz * dz;
    *dist = d2 <= 1e-100 ? 0.0 : std::sqrt(d2);
    return 0;
}

// The constraint lines of face i. *sum and *cnt gather the foot distances.
static int fillFace(const MeshData& mesh, const BrepModel& topo, int i, const RegionProp& f,
                    const Bsf& s, FillState* st, ConSurf* con, double* sum, int* cnt) {
    const BrepFace& face = topo.faces.entries[static_cast<Size>(i)];
    std::vector<int> chain;
    for (int li = 0; li < face.nloop && li < static_cast<int>(face.loop.size()); li++) {
        const int lp = face.loop[static_cast<Size>(li)];
        if (lp == 0) continue;
        if (lp < 0 || lp > topo.loops.num) return 4;
        const BrepLoop& loop = topo.loops.entries[static_cast<Size>(lp)];
        if (static_cast<int>(loop.line.size()) < loop.nline ||
            static_cast<int>(loop.sense.size()) < loop.nline)
            return 4;
        for (int u = 0; u < loop.nline; u++) {
            const int sense = loop.sense[static_cast<Size>(u)];
            const int ln = loop.line[static_cast<Size>(u)];
            if (ln < 1 || ln > topo.lines.num) return 4;
            const BrepLine& line = topo.lines.entries[static_cast<Size>(ln)];
            if (sense == 0 || line.nedge == 0) continue;
            if (st->nline >= lineCap(*con)) return 3;
            const Size k = static_cast<Size>(st->nline++);
            con->lineStart[k] = st->npnt;
            con->lineCount[k] = 0;
            con->lineSurf[k] = i;
            const bool forward = sense > 0;
            int status = walkChain(mesh, topo, line, forward, &chain);
            if (status != 0) return status;
            const int c = static_cast<int>(chain.size());
            for (int pos : keptPositions(c, forward)) {
                double d = 0.0;
                status = addPoint(mesh, chain[static_cast<Size>(pos)], i, f, s, st, con, &d);
                if (status != 0) return status;
                con->lineCount[k]++;
                *sum += d;
                (*cnt)++;
            }
        }
    }
    return 0;
}

int srfit3GenConSurf(const MeshData& mesh, const BrepModel& topo, int n, const int* made,
                     const RegionProp* rprop, const Bsf* surf, ConSurf* con) {
    TraceFrame trace(kTrace, "srfit3GenConSurf");
    FillState st;
    const Size nv = static_cast<Size>(mesh.vrtx.num > 0 ? mesh.vrtx.num : 0);
    st.conVrtx.assign(nv, -1);
    st.first.assign(nv, -1);
    st.latest.assign(nv, -1);
    for (int i = 1; i <= n; i++) {
        if (made[i] == 0) continue;
        traceInt("segid=", i);
        int status = 0;
        double sum = 0.0;
        int cnt = 0;
        if (i > topo.faces.num) {
            status = 4;
        } else {
            status = fillFace(mesh, topo, i, rprop[i], surf[i], &st, con, &sum, &cnt);
        }
        if (status != 0) {
            traceError(kTrace, status);
            return status;
        }
        traceReal("avelen=", cnt > 0 ? sum / cnt : 0.0);
    }
    con->nlineUsed = st.nline;
    con->nvrtxUsed = st.nvrtx;
    con->npntUsed = st.npnt;
    for (Size w = 0; w < nv; w++) {
        if (st.latest[w] >= 0) con->pntNext[static_cast<Size>(st.latest[w])] = st.first[w];
    }
    return 0;
}
