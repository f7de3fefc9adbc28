#pragma once
// Buffers for the closed loops of one region (the outputs of the closed-loop routines of
// topology/closeloop.h), sized once and reused region after region, and the polygons of one
// region in a polygon set. Shared by the node steps and the builders.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "mesh/mesh.h"
#include "numerics/polyset.h"
#include "topology/closeloop.h"

struct TopoLoopBuf {
    int maxloop = 0;
    int nloop = 0;
    int nline = 0;
    std::vector<int> loopcount;  // maxloop entries
    std::vector<int> nbr;        // per line: neighbouring region (kTopoLineLimit entries)
    std::vector<int> snode;      // per line: start vertex
    std::vector<int> ecount;     // per line: edge count
    std::vector<int> edges;      // the lines' edges one after the other (one slot per mesh edge)
};

// Sizes buf for loops of the mesh with room for maxloop loops.
inline void topoSizeLoopBuf(const MeshData& mesh, int maxloop, TopoLoopBuf* buf) {
    buf->maxloop = std::max(maxloop, 1);
    buf->nloop = 0;
    buf->nline = 0;
    buf->loopcount.assign(static_cast<std::size_t>(buf->maxloop), 0);
    buf->nbr.assign(static_cast<std::size_t>(kTopoLineLimit), 0);
    buf->snode.assign(static_cast<std::size_t>(kTopoLineLimit), 0);
    buf->ecount.assign(static_cast<std::size_t>(kTopoLineLimit), 0);
    buf->edges.assign(static_cast<std::size_t>(std::max(mesh.edge.num, 1)), 0);
}

// The polygons of group r of the set: *n members from *polys. False (n 0) when the set has no
// such group.
inline bool topoSetGroup(const PolygonSet& set, int r, int* n, const int** polys) {
    *n = 0;
    *polys = nullptr;
    if (r < 0 || static_cast<std::size_t>(r) >= set.count.size() ||
        static_cast<std::size_t>(r) >= set.start.size())
        return false;
    const long long s = set.start[static_cast<std::size_t>(r)];
    const long long c = set.count[static_cast<std::size_t>(r)];
    if (s < 0 || c < 0 || s + c > static_cast<long long>(set.list.size())) return false;
    *n = static_cast<int>(c);
    *polys = set.list.data() + s;
    return true;
}

// topo3GetCloseLoopOnNode on the n polygons of region r with the marks into buf.
inline int topoLoopsOnNode(const MeshData& mesh, int r, int n, const int* polys, const int* map,
                           const unsigned char* marks, TopoLoopBuf* buf) {
    return topo3GetCloseLoopOnNode(mesh, r, n, polys, map, marks, buf->maxloop, &buf->nloop,
                                   buf->loopcount.data(), &buf->nline, buf->nbr.data(),
                                   buf->snode.data(), buf->ecount.data(), buf->edges.data());
}

// topoGetCloseLoop on region r with the marks into buf.
inline int topoLoopsAllEdges(const MeshData& mesh, int r, const int* map,
                             const unsigned char* marks, TopoLoopBuf* buf) {
    return topoGetCloseLoop(mesh, map, r, marks, buf->maxloop, &buf->nloop, buf->loopcount.data(),
                            &buf->nline, buf->nbr.data(), buf->snode.data(), buf->ecount.data(),
                            buf->edges.data());
}

// The vertex chain of a line: its start node sn followed by the vertex reached over each of its
// ne edges. False when an edge does not touch the vertex reached or the chain would hold more
// vertices than the mesh.
inline bool topoLineChain(const MeshData& mesh, int sn, int ne, const int* edges,
                          std::vector<int>* chain) {
    chain->clear();
    if (ne + 1 > mesh.vrtx.num) return false;
    int cur = sn;
    chain->push_back(cur);
    for (int j = 0; j < ne; j++) {
        if (!meshEdgeIn(mesh, edges[j])) return false;
        const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(edges[j])];
        if (cur == g.start) {
            cur = g.end;
        } else if (cur == g.end) {
            cur = g.start;
        } else {
            return false;
        }
        chain->push_back(cur);
    }
    return true;
}
