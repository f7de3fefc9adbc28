/*
 * Reads a binary STL file into a facet soup at p.sys.precision, builds the mesh from it and frees
 * the soup.
 */
#include "bench/mesh_read.h"

#include "app/meshfile.h"
#include "mesh/generator.h"

int benchBuildMesh(const char* path, const ParamRecords& p, MeshData* mesh, int* facets) {
    FacetSoup soup;
    int status = zmainReadFacetSoup(path, "binary", p.sys.precision, &soup);
    if (status != 0) return status;
    *facets = soup.n;
    // Precision 1 uses the single-precision sfacets; any other value uses the double facets.
    status = p.sys.precision == 1
                 ? superMainMeshGeneratorSSoup(soup.n, &soup.sfacets, p.sys, p.seg, p.super, mesh)
                 : superMainMeshGeneratorSoup(soup.n, &soup.facets, p.sys, p.seg, p.super, mesh);
    // Freed whether or not the generator succeeds.
    zmainFreFacetSoup(&soup);
    return status;
}
