// The first stage of a run on its own, as a process: reads a binary STL file and builds the
// welded mesh with the run's mesh generator at the default keys, as `quillon` does before the
// surface generator. bench_floor measures it against the floor of the mesh build.
//
// Usage: mesh_build <file.stl>; exit status 0, or the status of the step that failed.
#include <cstdio>

#include "bench/mesh_read.h"
#include "mesh/mesh.h"
#include "runtime/params.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mesh_build <file.stl>\n");
        return 1;
    }
    ParamRecords p;
    zmainSetDefaultRecords(8, 0, 0, 0, &p);
    MeshData mesh;
    int facets = 0;
    const int status = benchBuildMesh(argv[1], p, &mesh, &facets);
    if (status != 0) {
        mesh3FreMeshData(&mesh);
        return status;
    }
    std::printf("%d facets, %d polygons\n", facets, mesh.loop.num - 1);
    mesh3FreMeshData(&mesh);
    return status;
}
