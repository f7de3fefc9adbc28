#pragma once
// Filling of the constraint record of the deformation stage: every boundary line of every made
// surface becomes a chain of mesh vertices (thinned on long lines), and every kept vertex gets
// one foot point on each surface whose boundary runs through it, the feet of one vertex linked
// in a ring.

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "segment/regionprop.h"
#include "surftools/consurf.h"
#include "topology/brep.h"

// Fills *con (allocated by the caller; its capacities are the limits) from the loops of the
// faces i = 1..n with made[i] set (face i is surface i). surf[i] lies in the region frame
// rprop[i]; the feet are stored in model coordinates with their parameters. A use with sense 0
// or a line without mesh edges gives no constraint line. A line of c >= 64 vertices keeps the
// vertices at positions 0, s, 2s, ... below c and c - 1 (s = c / 64 + 1), counted from the
// line's start node whatever the sense of the use, so both faces of a shared line keep the same
// vertices; a use against the line walks them from the end node. The used counts are written
// only on success. Trace number 26218.
// Returns 0; 1 when a line's edges do not form a chain from its node or the vertex table is
// full; 2 when the point table is full; 3 when the line table is full or a line's edges run out
// before its far node; 4 when a face, loop, line, node or mesh vertex named by the topology lies
// outside its table; otherwise the status of cagdProjPntBsfInit or cagdProjPntBsf. On a failure
// the entries written so far stay and the used counts keep their previous values.
int srfit3GenConSurf(const MeshData& mesh, const BrepModel& topo, int n, const int* made,
                     const RegionProp* rprop, const Bsf* surf, ConSurf* con);
