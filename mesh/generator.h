#pragma once
// The mesh generator, first stage of a run: builds the working mesh from the facets read from the
// mesh file (refined when asked), scales it, marks ridge edges when the sharp-edge switch is on,
// simplifies it and smooths it.

#include <vector>

#include "mesh/mesh.h"
#include "runtime/params.h"

// The facets the build left out of the mesh: degenerate ones (an edge shorter than 1e-10, or a
// coordinate that is not finite; in single precision two coincident corners) and the others it
// could not take: corners welded into one vertex, or an edge run a second time in the same
// direction (an orientation that conflicts with a neighbour's). conflicting is -1 when the
// refinement built the mesh (its builds are not counted). flipped: the facets the build turned
// to agree with the orientation of their connected piece (-1 when the refinement built the
// mesh). closedAsRead: 1 when every edge of the welded facets is used by exactly two facets,
// orientation aside (the mesh as read is closed), 0 when not, -1 when the refinement built the
// mesh (not known); facets given twice count once. copies: of the conflicting facets, those with
// the same three welded corners as an earlier facet (a facet given twice, either way round; the
// first is kept), -1 when the refinement built the mesh. collapsed: the facets whose corners the
// weld made meet (degenerate ones among them), -1 when the refinement built the mesh. voids: the
// closed pieces of the mesh that lie inside an odd number of others (the walls of a hollow part's
// enclosed voids), 0 when the refinement built the mesh.
struct MeshBuildDrops {
    int degenerate = 0;
    int conflicting = 0;
    int flipped = 0;
    int closedAsRead = 0;
    int copies = 0;
    int collapsed = 0;
    int voids = 0;
};

// Status of a mesh with a live vertex beyond 1e30 in size (after the scaling): the stages that
// work in single precision cannot hold it. The generator refuses it before any such stage.
constexpr int kMeshOutOfRange = 8;
// Status of a finished mesh with a live vertex that is not finite (a stage went wrong).
constexpr int kMeshNotFinite = 9;

// Double-precision generator: nf facets of nine doubles (compacted in place by the build) into
// *mesh (zeroed first). Trace 30101. drops, when given, gets the facets the build left out.
// Returns 0 or the first non-zero status of the build, the refinement, the copy, the
// simplification or the smoothing; kMeshOutOfRange (before the simplification and the smoothing)
// or kMeshNotFinite (after them), each with a message on standard error.
int superMainMeshGenerator(int nf, double* facets, const SysParam& sys, const SegParam& segpara,
                           const SuperParam& super, MeshData* mesh,
                           MeshBuildDrops* drops = nullptr);

// Single-precision generator: no refinement and no scaling; the simplification works on the
// built mesh's own tables. Trace 30101. Returns as the double-precision generator.
int superMainMeshGeneratorS(int nf, float* facets, const SysParam& sys, const SegParam& segpara,
                            const SuperParam& super, MeshData* mesh,
                            MeshBuildDrops* drops = nullptr);

// The generators on a soup they may release: soup holds the nf facets (9 * nf coordinates) and
// is left empty on return. Without refinement the soup is released as soon as its corners are
// welded, so that the facets and the mesh are never held at once. Trace 30101 as above; same
// statuses and drops.
int superMainMeshGeneratorSoup(int nf, std::vector<double>* soup, const SysParam& sys,
                               const SegParam& segpara, const SuperParam& super, MeshData* mesh,
                               MeshBuildDrops* drops = nullptr);
int superMainMeshGeneratorSSoup(int nf, std::vector<float>* soup, const SysParam& sys,
                                const SegParam& segpara, const SuperParam& super, MeshData* mesh,
                                MeshBuildDrops* drops = nullptr);
