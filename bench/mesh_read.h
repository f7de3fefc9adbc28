#pragma once
// The run's first stage for the tools that time a stage on a given mesh file: reads a binary STL
// file and builds the welded mesh with the run's mesh generator and the keys of p, as `quillon`
// does before the surface generator.

#include "mesh/mesh.h"
#include "runtime/params.h"

// Builds *mesh from the binary STL file at path and sets *facets to the file's facet count.
// Returns 0, or the status of the reader or of the mesh generator.
int benchBuildMesh(const char* path, const ParamRecords& p, MeshData* mesh, int* facets);
