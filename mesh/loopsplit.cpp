#include "mesh/loopsplit.h"

#include <cstddef>
#include <vector>

#include "numerics/shortpath.h"
#include "runtime/trace.h"

static constexpr int kTraceSeparate = 27160;
static constexpr int kTraceShortPath = 26512;
// A loop's ring must close within this many edges.
static constexpr int kRingLimit = 16;

// The loops across the edges of loop l in walk order; false when the ring does not close within
// kRingLimit edges or the loop's edge does not border it.
static bool loopRing(const MeshData& mesh, int l, int* n, int ring[kRingLimit]) {
    int edges[kRingLimit], vrtx[kRingLimit];
    return polyGetLoopVrtx(mesh, l, kRingLimit, n, ring, edges, vrtx) == 0;
}

void polyInitLoopSplitWork(const MeshData& mesh, LoopSplitWork* work) {
    const size_t nloop = static_cast<size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0);
    const size_t nvrtx = static_cast<size_t>(mesh.vrtx.num > 0 ? mesh.vrtx.num : 0);
    work->slot.assign(nloop, -1);
    work->done.assign(nloop, 0);
    work->queued.assign(nloop, 0);
    work->ringCount.clear();
    work->ringList.clear();
    work->node.assign(nvrtx, -1);
}

static bool isMember(const LoopSplitWork& st, int l) {
    return l >= 0 && l < static_cast<int>(st.slot.size()) && st.slot[l] >= 0;
}
static bool isFree(const LoopSplitWork& st, int l) {
    return isMember(st, l) && !st.done[l];
}
static bool isDone(const LoopSplitWork& st, int l) {
    return isMember(st, l) && st.done[l];
}

// The kept ring of member l (loopRing's result): false when it does not close.
static bool memberRing(const LoopSplitWork& st, int l, int* n, const int** ring) {
    const size_t s = static_cast<size_t>(st.slot[l]);
    *n = st.ringCount[s];
    *ring = st.ringList.data() + s * kRingLimit;
    return *n >= 0;
}

// Labels the set's loops on both sides of the chain. Returns 0; 1 when a chain vertex is not an
// end of its chain edge.
static int seedFromChain(const MeshData& mesh, const EdgeChain& chain, int labelA, int labelB,
                         LoopSplitWork* st, int* label) {
    int n = chain.nedge;
    if (n > static_cast<int>(chain.edge.size())) n = static_cast<int>(chain.edge.size());
    if (n > static_cast<int>(chain.vrtx.size())) n = static_cast<int>(chain.vrtx.size());
    for (int i = 0; i < n; i++) {
        const int e = chain.edge[i];
        if (e < 0 || e >= mesh.edge.num) return 1;
        const MeshEdge& g = mesh.edge.list[e];
        int first, second;
        if (chain.vrtx[i] == g.start) {
            first = g.loopA;
            second = g.loopB;
        } else if (chain.vrtx[i] == g.end) {
            first = g.loopB;
            second = g.loopA;
        } else {
            return 1;
        }
        if (isMember(*st, first)) {
            label[first] = labelA;
            st->done[first] = 1;
        }
        if (isMember(*st, second)) {
            label[second] = labelB;
            st->done[second] = 1;
        }
    }
    return 0;
}

// Floods label `value` from loop p through the members not yet done, level by level, for at most
// maxLevels levels. A loop is queued once, so a level lists each loop at most once.
static void flood(int p, int value, int maxLevels, LoopSplitWork* st, int* label) {
    std::vector<int> level{p}, next;
    st->queued[p] = 1;
    for (int depth = 0; depth < maxLevels && !level.empty(); depth++) {
        next.clear();
        for (int l : level) {
            if (st->done[l]) continue;
            label[l] = value;
            st->done[l] = 1;
            int n = 0;
            const int* ring = nullptr;
            if (!memberRing(*st, l, &n, &ring)) continue;
            for (int k = 0; k < n; k++) {
                const int q = ring[k];
                if (!isFree(*st, q) || st->queued[q]) continue;
                st->queued[q] = 1;
                next.push_back(q);
            }
        }
        level.swap(next);
    }
    for (int l : level) st->queued[l] = 0;  // cut off by the level limit: free to queue again
}

int polySeparatePolySet(const MeshData& mesh, int nset, const int* set, const EdgeChain& chain,
                        int labelA, int labelB, int* countA, int* countB, int* label) {
    LoopSplitWork work;
    polyInitLoopSplitWork(mesh, &work);
    return polySeparatePolySetWork(mesh, nset, set, chain, labelA, labelB, countA, countB, label,
                                   &work);
}

// Returns the member tables of the set to rest.
static void releaseSet(int nset, const int* set, LoopSplitWork* st) {
    for (int i = 0; i < nset; i++) {
        const int l = set[i];
        if (l < 0 || l >= static_cast<int>(st->slot.size())) continue;
        st->slot[l] = -1;
        st->done[l] = 0;
        st->queued[l] = 0;
    }
}

int polySeparatePolySetWork(const MeshData& mesh, int nset, const int* set, const EdgeChain& chain,
                            int labelA, int labelB, int* countA, int* countB, int* label,
                            LoopSplitWork* st) {
    TraceFrame frame(kTraceSeparate, "polySeparatePolySet");
    *countA = *countB = 0;
    // Each member's ring is walked once here; the searches and floods below read it back.
    int nslot = 0;
    for (int i = 0; i < nset; i++) {
        if (set[i] < 0 || set[i] >= mesh.loop.num) continue;
        label[set[i]] = 0;
        if (st->slot[set[i]] < 0) st->slot[set[i]] = nslot++;
    }
    st->ringCount.resize(static_cast<size_t>(nslot));
    st->ringList.resize(static_cast<size_t>(nslot) * kRingLimit);
    for (int i = 0; i < nset; i++) {
        if (set[i] < 0 || set[i] >= mesh.loop.num) continue;
        const size_t s = static_cast<size_t>(st->slot[set[i]]);
        int n = 0;
        st->ringCount[s] =
            loopRing(mesh, set[i], &n, st->ringList.data() + s * kRingLimit) ? n : -1;
    }
    if (seedFromChain(mesh, chain, labelA, labelB, st, label) != 0) {
        releaseSet(nset, set, st);
        traceError(kTraceSeparate, 1);
        return 1;
    }
    for (int round = 0; round < nset; round++) {
        int p = -1, q = -1;
        for (int i = 0; i < nset && p < 0; i++) {
            if (!isFree(*st, set[i])) continue;
            int n = 0;
            const int* ring = nullptr;
            if (!memberRing(*st, set[i], &n, &ring)) continue;
            for (int k = 0; k < n && q < 0; k++)
                if (isDone(*st, ring[k])) q = ring[k];
            if (q >= 0) p = set[i];
        }
        if (p < 0) break;
        flood(p, label[q], nset, st, label);
    }
    for (int i = 0; i < nset; i++) {
        if (set[i] < 0 || set[i] >= mesh.loop.num) continue;
        if (label[set[i]] == labelA) (*countA)++;
        if (label[set[i]] == labelB) (*countB)++;
    }
    releaseSet(nset, set, st);
    return 0;
}

// Adds mesh edge e as two opposite arcs with its weight when both its ends are graph nodes
// (node: per vertex its node number, -1 when it is none).
static void addEdgeArcs(const MeshData& mesh, const std::vector<int>& node, const double* weight,
                        int e, std::vector<int>* arcs, std::vector<double>* arcWeight,
                        std::vector<int>* arcEdge) {
    const int nv = mesh.vrtx.num;
    const MeshEdge& g = mesh.edge.list[e];
    if (g.start < 0 || g.start >= nv || g.end < 0 || g.end >= nv) return;
    const int a = node[g.start], b = node[g.end];
    if (a < 0 || b < 0) return;
    arcs->insert(arcs->end(), {a, b, b, a});
    arcWeight->insert(arcWeight->end(), {weight[e], weight[e]});
    arcEdge->insert(arcEdge->end(), {e, e});
}

// The shortest path from node source to node target over the arcs (pairs of nodes, each edge as
// two opposite arcs with its weight and mesh edge), as mesh edges from source on into path, at
// most maxlen of them. Returns as polyExtraShortPath, with its trace lines.
static int shortPathOnArcs(const std::vector<int>& arcs, const std::vector<double>& arcWeight,
                           const std::vector<int>& arcEdge, int nnode, int source, int target,
                           int maxlen, int* count, int* path) {
    const int nedge = static_cast<int>(arcEdge.size()) / 2;
    std::vector<int> pred(static_cast<size_t>(nnode));
    std::vector<double> dist(static_cast<size_t>(nnode));
    int status = mathShortGraph(2 * nedge, arcs.data(), arcWeight.data(), source, nnode,
                                pred.data(), dist.data());
    if (status != 0) {
        traceError(kTraceShortPath, status);
        return status;
    }
    std::vector<int> back;
    int cur = target;
    bool reached = false;
    for (int k = 0; k < nedge && !reached; k++) {
        const int arc = pred[cur];
        if (arc < 0 || arcs[2 * arc + 1] != cur) break;
        back.push_back(arcEdge[arc]);
        cur = arcs[2 * arc];
        reached = cur == source;
    }
    if (!reached) {
        traceError(kTraceShortPath, 2);
        return 2;
    }
    const int m = static_cast<int>(back.size());
    if (m > maxlen) {
        traceError(kTraceShortPath, 3);
        return 3;
    }
    for (int i = 0; i < m; i++) path[i] = back[m - 1 - i];
    *count = m;
    return 0;
}

int polyExtraShortPath(const MeshData& mesh, const double* weight, const int ends[2],
                       const unsigned char* vallowed, const unsigned char* eallowed, int maxlen,
                       int* count, int* path) {
    TraceFrame frame(kTraceShortPath, "polyExtraShortPath");
    *count = 0;
    const int start = ends[0], end = ends[1];
    const int nv = mesh.vrtx.num;
    if (start < 0 || start >= nv || end < 0 || end >= nv || !vallowed[start] || !vallowed[end]) {
        traceError(kTraceShortPath, 1);
        return 1;
    }
    std::vector<int> node(static_cast<size_t>(nv), -1);
    int nnode = 0;
    for (int v = 0; v < nv; v++)
        if (vallowed[v]) node[v] = nnode++;
    std::vector<int> arcs, arcEdge;
    std::vector<double> arcWeight;
    for (int e = 0; e < mesh.edge.num; e++) {
        if (!eallowed[e]) continue;
        addEdgeArcs(mesh, node, weight, e, &arcs, &arcWeight, &arcEdge);
    }
    return shortPathOnArcs(arcs, arcWeight, arcEdge, nnode, node[start], node[end], maxlen, count,
                           path);
}

int polyExtraShortPathListed(const MeshData& mesh, const double* weight, const int ends[2],
                             int nverts, const int* verts, int nedges, const int* edges, int maxlen,
                             int* count, int* path, LoopSplitWork* work) {
    TraceFrame frame(kTraceShortPath, "polyExtraShortPath");
    *count = 0;
    const int start = ends[0], end = ends[1];
    const int nv = mesh.vrtx.num;
    std::vector<int>& node = work->node;
    // The allowed vertices are numbered in ascending order, as a scan of the whole mask would.
    int nnode = 0;
    for (int i = 0; i < nverts; i++)
        if (verts[i] >= 0 && verts[i] < nv && node[verts[i]] < 0) node[verts[i]] = nnode++;
    auto release = [&]() {
        for (int i = 0; i < nverts; i++)
            if (verts[i] >= 0 && verts[i] < nv) node[verts[i]] = -1;
    };
    if (start < 0 || start >= nv || end < 0 || end >= nv || node[start] < 0 || node[end] < 0) {
        release();
        traceError(kTraceShortPath, 1);
        return 1;
    }
    std::vector<int> arcs, arcEdge;
    std::vector<double> arcWeight;
    for (int i = 0; i < nedges; i++) {
        const int e = edges[i];
        if (e < 0 || e >= mesh.edge.num) continue;
        addEdgeArcs(mesh, node, weight, e, &arcs, &arcWeight, &arcEdge);
    }
    const int source = node[start], target = node[end];
    release();
    return shortPathOnArcs(arcs, arcWeight, arcEdge, nnode, source, target, maxlen, count, path);
}
