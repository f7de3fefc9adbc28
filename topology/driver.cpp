/*
 * Builds the mesh-level model from the region map in one of two ways. topo4BrepModel checks the
 * map and groups the polygons by region into a polygon set that both the node step and the builder
 * read, and it releases that set on every path after it is set up. topo2BrepModel works from the
 * map alone. In both ways the builder reads the node marks that the node steps write, so the
 * builder runs only after the node steps return 0.
 */
#include "topology/driver.h"

#include "numerics/polyset.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "topology/basenode.h"
#include "topology/build.h"
#include "topology/shapenode.h"

static constexpr int kTraceDriver = 19010;
static constexpr int kTraceGenNode = 21019;

// Polygons 1 and up hold region numbers 0..nregion (the polygon set is indexed by them).
static bool regionMapValid(const MeshData& mesh, int nregion, const int* map) {
    // Only polygons from 1 up are checked, and polygon 0 is never read. Example: with nregion 3, a
    // value map[5] = 4 fails the check.
    if (nregion < 0) return false;
    for (int p = 1; p < mesh.loop.num; p++)
        if (map[p] < 0 || map[p] > nregion) return false;
    return true;
}

int topo4BrepModel(const MeshData& mesh, const PolygonProp& prop, int nregion,
                   const unsigned char* flags, const int* map, const GenParam& gen,
                   unsigned char* marks, BrepModel* model) {
    TraceFrame frame(kTraceDriver, "topo4BrepModel");
    const int extranode = gen.extranode;
    const int smooth = gen.node_curve_smooth;
    const double dist = gen.node_curve_dist;
    const double angle = gen.node_curve_ang;
    const int innerloop = gen.innerloop;
    const double minradius = gen.minradius;
    if (!regionMapValid(mesh, nregion, map)) {
        traceError(kTraceDriver, 6);
        return 6;
    }
    PolygonSet set;
    srfitInitPolygonSet(&set);
    int status = srfitGenPolygonSet(mesh.loop.num, nregion, map, &set);
    if (status != 0) {
        srfitFrePolygonSet(&set);
        return status;
    }
    // The model is zeroed only after the map check and the grouping succeed, so status 6 or a
    // grouping failure leaves the model as it was.
    topoFreBrepModel(model);
    TopoBrepStat stat;
    if (extranode == 0 || extranode == 1) {
        status = topo3GenNodeVrtx(mesh, nregion, flags, map, set, smooth, dist, angle, marks);
    } else if (extranode == 2) {
        status = topo3ExtraNodeVrtx(mesh, nregion, flags, map, set, smooth, dist, angle, marks);
    }
    // An extranode outside 0..2 keeps the grouping's status 0 and skips both the node step and the
    // builder.
    if (status == 0 && extranode >= 0 && extranode <= 2) {
        progressWriteStep(77, "topo4BrepModel", 1);
        if (extranode == 0) {
            status = topo3GenBrep(mesh, nregion, map, set, marks, model, &stat);
        } else {
            status = topo4GenBrep(mesh, prop, innerloop, minradius, nregion, map, set, marks, model,
                                  &stat);
        }
    }
    srfitFrePolygonSet(&set);
    return status;
}

int topo2BrepModel(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                   const GenParam& gen, unsigned char* marks, BrepModel* model) {
    TraceFrame frame(kTraceDriver, "topo2BrepModel");
    topoFreBrepModel(model);
    int status = 0;
    {
        // This frame ends with the block, so the builder runs outside it. The three node steps
        // share one count.
        TraceFrame nodes(kTraceGenNode, "topo2GenNodeVrtx");
        int count = 0;
        status = topoGenBaseNode(mesh, map, &count, marks);
        if (status == 0) status = topoAddBaseNode(mesh, nregion, flags, map, &count, marks);
        if (status == 0)
            status = topo2AddShapeNode(mesh, nregion, flags, map, gen.node_curve_smooth,
                                       gen.node_curve_dist, gen.node_curve_ang, &count, marks);
    }
    if (status != 0) return status;
    TopoBrepStat stat;
    return topoGenBrep(mesh, nregion, map, marks, model, &stat);
}
