// The mesh-property steps of the surface generator on their own, as a process: reads a binary
// STL file, builds the welded mesh as `quillon` does at the default keys and times, on that
// mesh, the sharp-edge trace (srfitTraceSharpEdges), the polygon properties
// (srfit2CalcPolygonProp) and the curvature step (superCalcGeometricProp). Prints the least CPU
// seconds of each step over the repeats, and the seconds per million facets, so that runs on
// meshes of several sizes show how each step grows.
//
// Usage: geomprop_time <file.stl> [repeats]; exit status 0, or the status of the step that failed.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/mesh_read.h"
#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "mesh/sharpedge.h"
#include "runtime/params.h"

static double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: geomprop_time <file.stl> [repeats]\n");
        return 1;
    }
    const int repeats = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
    ParamRecords p;
    zmainSetDefaultRecords(8, 0, 0, 0, &p);
    MeshData mesh;
    int facets = 0;
    int status = benchBuildMesh(argv[1], p, &mesh, &facets);
    if (status != 0) return status;
    const size_t nl = static_cast<size_t>(mesh.loop.num);
    std::vector<unsigned char> sharp(static_cast<size_t>(mesh.edge.num), 0);
    double best[3] = {1e100, 1e100, 1e100};
    for (int r = 0; r < repeats && status == 0; r++) {
        double t0 = cpuSeconds();
        status = srfitTraceSharpEdges(mesh, p.seg.pinangle, sharp.data());
        best[0] = std::min(best[0], cpuSeconds() - t0);
        PolygonProp prop{};
        prop.area.assign(nl, 0.0f);
        prop.center.assign(nl, {0.0f, 0.0f, 0.0f});
        prop.normal.assign(nl, {0.0f, 0.0f, 0.0f});
        SmoothParam smooth = p.smooth;
        t0 = cpuSeconds();
        if (status == 0)
            status = srfit2CalcPolygonProp(mesh, sharp.data(), p.sys.nsmooth, &smooth, &prop);
        best[1] = std::min(best[1], cpuSeconds() - t0);
        GeomProp gp;
        if (status == 0) status = poly2AlcGeomProp(mesh.loop.num, &gp);
        t0 = cpuSeconds();
        if (status == 0)
            status = superCalcGeometricProp(mesh, sharp.data(), p.sys, p.seg, p.smooth, p.sub,
                                            &prop, &gp);
        best[2] = std::min(best[2], cpuSeconds() - t0);
    }
    const char* names[3] = {"srfitTraceSharpEdges", "srfit2CalcPolygonProp",
                            "superCalcGeometricProp"};
    std::printf("%d facets, %d polygons\n", facets, mesh.loop.num - 1);
    for (int i = 0; i < 3; i++)
        std::printf("%-24s %8.3f s  %8.3f s/Mfacet\n", names[i], best[i], best[i] * 1e6 / facets);
    mesh3FreMeshData(&mesh);
    return status;
}
