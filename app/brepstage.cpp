/*
 * Builds the mesh B-rep model of regions 1..n with the topology driver that sys.netflg selects,
 * then writes its debug view only on success with sys.brepout set; a failing status is traced and
 * returned.
 */
#include "app/brepstage.h"

#include "runtime/trace.h"
#include "segment/objview.h"
#include "topology/driver.h"

static constexpr int kTrace = 19010;

int superMainGenBrepModel(const MeshData& mesh, const PolygonProp& poly, const SysParam& sys,
                          const GenParam& gen, int n, const uint8_t* rflags, const int* regionmap,
                          uint8_t* nodemarks, BrepModel* model) {
    TraceFrame frame(kTrace, "superMainGenBrepModel");
    int status = 0;
    if (sys.netflg > 4) {
        status = topo4BrepModel(mesh, poly, n, rflags, regionmap, gen, nodemarks, model);
    } else {
        status = topo2BrepModel(mesh, n, rflags, regionmap, gen, nodemarks, model);
    }
    // A builder failure skips the view, so the builder's status is returned unchanged.
    if (status == 0 && sys.brepout != 0) status = poly2WriteBrepMapObjFile(mesh, *model);
    if (status != 0) traceError(kTrace, status);
    return status;
}
