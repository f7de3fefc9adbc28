#pragma once
// The mesh generator, first stage of a run: builds the working mesh from the facets read from the
// mesh file (refined when asked), scales it, marks ridge edges when the sharp-edge switch is on,
// simplifies it and smooths it.

#include "mesh/mesh.h"
#include "runtime/params.h"

// Double-precision generator: nf facets of nine doubles (compacted in place by the build) into
// *mesh (zeroed first). Trace 30101. Returns 0 or the first non-zero status of the build, the
// refinement, the copy, the simplification or the smoothing.
int superMainMeshGenerator(int nf, double* facets, const SysParam& sys, const SegParam& segpara,
                           const SuperParam& super, MeshData* mesh);

// Single-precision generator: no refinement and no scaling; the simplification works on the
// built mesh's own tables. Trace 30101.
int superMainMeshGeneratorS(int nf, float* facets, const SysParam& sys, const SegParam& segpara,
                            const SuperParam& super, MeshData* mesh);
