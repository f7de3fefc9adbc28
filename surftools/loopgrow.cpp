/*
 * Walks a loop's ring of at most kLoopRingLimit edges, collecting edges, neighbours and corners,
 * and tests whether a loop's corners lie in a local box. surfGrowLoopRegion uses that test to
 * choose which queued loops join the list.
 */
#include "surftools/loopgrow.h"

#include "mesh/walk.h"
#include "numerics/vector.h"

int surfWalkLoopRing(const MeshData& mesh, int l, LoopRing* ring) {
    return polyGetLoopVrtx(mesh, l, kLoopRingLimit, &ring->count, ring->nbrs, ring->edges,
                           ring->vrtx);
}

bool surfLoopInBox(const MeshData& mesh, int q, const double origin[3], const double axis[3][3],
                   const double urange[2], const double vrange[2]) {
    LoopRing ring;
    if (surfWalkLoopRing(mesh, q, &ring) != 0) return false;
    for (int i = 0; i < ring.count; i++) {
        double p[3];
        meshVrtxPoint(mesh, ring.vrtx[i], p);
        const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
        const double x = mathVecDot3(d, axis[0]);
        const double y = mathVecDot3(d, axis[1]);
        // Each corner must lie inside the box, bounds included.
        if (x < urange[0] || x > urange[1] || y < vrange[0] || y > vrange[1]) return false;
    }
    return true;
}
