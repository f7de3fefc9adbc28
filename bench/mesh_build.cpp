// The first stage of a run on its own, as a process: reads a binary STL file and builds the
// welded mesh with the run's mesh generator at the default keys, as `quillon` does before the
// surface generator. bench_floor measures it against the floor of the mesh build.
//
// Usage: mesh_build <file.stl>; exit status 0, or the status of the step that failed.
#include <cstdio>

#include "app/meshfile.h"
#include "mesh/generator.h"
#include "mesh/mesh.h"
#include "runtime/params.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mesh_build <file.stl>\n");
        return 1;
    }
    ParamRecords p;
    zmainSetDefaultRecords(8, 0, 0, 0, &p);
    FacetSoup soup;
    int status = zmainReadFacetSoup(argv[1], "binary", p.sys.precision, &soup);
    if (status != 0) return status;
    const int facets = soup.n;
    MeshData mesh;
    status = p.sys.precision == 1
                 ? superMainMeshGeneratorSSoup(soup.n, &soup.sfacets, p.sys, p.seg, p.super, &mesh)
                 : superMainMeshGeneratorSoup(soup.n, &soup.facets, p.sys, p.seg, p.super, &mesh);
    zmainFreFacetSoup(&soup);
    std::printf("%d facets, %d polygons\n", facets, mesh.loop.num - 1);
    mesh3FreMeshData(&mesh);
    return status;
}
