#pragma once
// The walk over the boundary lines of the flagged regions, shared by the boundary refinements:
// each flagged region's polygons as they stand in the map, its closed loops and lines, and every
// line towards another region of the map.

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "merge/boundrefine.h"
#include "mesh/mesh.h"
#include "numerics/polyset.h"
#include "topology/closeloop.h"

// Scratch of the walk.
struct RegionLineWork {
    std::vector<int> list;       // region i's polygons, then (for the visitor) the neighbour's
    std::vector<int> loopcount;  // lines per loop
    std::vector<int> nbr, snode, ecount;
    std::vector<int> edges;
    TopoCloseLoopWork close;  // the closed-loop scratch, set up once for the mesh
};

// Sizes w for mesh (zeroed). Returns 0; 1 when the memory cannot be had.
inline int srfit3AlcRegionLineWork(const MeshData& mesh, RegionLineWork* w) {
    try {
        const std::size_t nloop = static_cast<std::size_t>(std::max(mesh.loop.num, 1));
        const std::size_t nedge = static_cast<std::size_t>(std::max(mesh.edge.num, 1));
        const std::size_t nline = static_cast<std::size_t>(kTopoLineLimit);
        w->list.assign(nloop, 0);
        w->loopcount.assign(nedge, 0);
        w->nbr.assign(nline, 0);
        w->snode.assign(nline, 0);
        w->ecount.assign(nline, 0);
        w->edges.assign(nedge, 0);
        topoInitCloseLoopWork(mesh, &w->close);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

// For every region i in 1..n with regflg[i] set: lists its polygons (srfit3GetNewPolygonSet from
// set, ni of them at the head of w->list) and its closed loops and lines (topo3GetCloseLoop);
// regions where either fails or finds nothing are passed over. Then calls
// visit(i, ni, k, e, lineEdges) for every line towards a region k in 1..n with its e edges, in
// line order. Returns how many visits returned true.
template <class Visit>
int srfit3VisitRegionLines(const MeshData& mesh, const PolygonSet& set, int n,
                           const unsigned char* regflg, const int* map, RegionLineWork* w,
                           Visit visit) {
    int counted = 0;
    for (int i = 1; i <= n; i++) {
        if (regflg[i] == 0) continue;
        int ni = 0;
        if (srfit3GetNewPolygonSet(mesh, set, map, i, static_cast<int>(w->list.size()), &ni,
                                   w->list.data()) != 0)
            continue;
        int nloopc = 0, nline = 0;
        if (topo3GetCloseLoopWork(
                mesh, i, ni, w->list.data(), map, static_cast<int>(w->loopcount.size()), &nloopc,
                w->loopcount.data(), kTopoLineLimit, &nline, w->nbr.data(), w->snode.data(),
                w->ecount.data(), w->edges.data(), &w->close) != 0 ||
            nloopc == 0 || nline == 0)
            continue;
        int offset = 0;
        for (int l = 0; l < nline; l++) {
            const int k = w->nbr[static_cast<std::size_t>(l)];
            const int e = w->ecount[static_cast<std::size_t>(l)];
            const int first = offset;
            offset += e;
            if (k <= 0 || k > n) continue;
            if (visit(i, ni, k, e, w->edges.data() + first)) counted++;
        }
    }
    return counted;
}
