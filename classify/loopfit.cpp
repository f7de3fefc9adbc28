/*
 * Three public fits share one path. defLoopSetPrimitive checks the property tables, collects the
 * set's interior vertices and gives each a point and a vertexNormal. It then passes the packed xyz
 * arrays to fitPrimitive, which defines the chosen primitive and, only when one was made, maps the
 * points onto it and evaluates the metrics. The wrappers differ only in the Primitive they pass
 * and the trace frame and error number around the call.
 */
#include "classify/loopfit.h"

#include <cstddef>
#include <vector>

#include "mesh/star.h"
#include "mesh/walk.h"
#include "numerics/cylinder.h"
#include "numerics/sphere.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceDefPlane = 29301;
static constexpr int kTraceDefCylinder = 28371;
static constexpr int kTraceDefSphere = 28373;

// Fewest interior vertices of a fit.
static constexpr int kMinPoints = 16;
// Longest rotation about a vertex.
static constexpr int kRingLimit = 256;
// Status when the polygon properties do not cover the mesh's loops.
static constexpr int kShortProperties = 3;

enum class Primitive { Plane, Cylinder, Sphere };

// The area-weighted normal of vertex v from the loops about it (polyGetVrtxStar walks the
// rotation: 1 for an edge not ending at v, 2 when it has not closed after 256 edges).
static int vertexNormal(const MeshData& mesh, const PolygonProp& prop, int v, double normal[3]) {
    // The three arrays are sized by the same kRingLimit passed to polyGetVrtxStar as its limit.
    int loops[kRingLimit], edges[kRingLimit], nbrs[kRingLimit];
    int nspoke = 0;
    double area = 0.0;
    double geom[3];
    const int status =
        polyGetVrtxStar(mesh, v, kRingLimit, &nspoke, &area, geom, loops, edges, nbrs);
    if (status != 0) return status;
    double s[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < nspoke; k++) {
        const int l = loops[k];
        // Loops for which meshLoopIn is false add nothing. Each other loop adds its unit normal
        // scaled by its area, so larger polygons weigh more.
        if (!meshLoopIn(mesh, l)) continue;
        const double a = static_cast<double>(prop.area[static_cast<std::size_t>(l)]);
        for (int c = 0; c < 3; c++)
            s[c] += static_cast<double>(prop.normal[static_cast<std::size_t>(l)][c]) * a;
    }
    // If every loop was skipped, s stays zero and normalizing gives the zero normal.
    mathVecNormalize3(s);
    for (int c = 0; c < 3; c++) normal[c] = s[c];
    return 0;
}

// Fits the primitive, maps the points onto it and measures the fit.
static int fitPrimitive(Primitive kind, int n, const double* points, const double* normals,
                        int* made, PrimitiveDef* prim, double metrics[2]) {
    int status = 0;
    switch (kind) {
        case Primitive::Plane:
            status = pntsDefPlane(n, points, normals, made, prim);
            break;
        case Primitive::Cylinder:
            status = pntsDefCylinder(n, points, normals, made, prim);
            break;
        case Primitive::Sphere:
            status = pntsDefSphere(n, points, normals, made, prim);
            break;
    }
    // A failed or declined fit returns here, leaving prim's ranges and metrics as they were; made
    // 0 with status 0 is not an error.
    if (status != 0 || *made == 0) return status;
    switch (kind) {
        case Primitive::Plane: {
            double urange[2], vrange[2];
            // pntsMapLocalPlane reports ranges in local arrays, which are copied into the u and v
            // fields. The cylinder and sphere mappers write into prim directly.
            status = pntsMapLocalPlane(n, points, prim->point, prim->axis0, prim->axis1,
                                       prim->axis2, urange, vrange);
            if (status != 0) return status;
            prim->umin = urange[0];
            prim->umax = urange[1];
            prim->vmin = vrange[0];
            prim->vmax = vrange[1];
            pntsEvalPlane2(n, points, normals, *prim, metrics);
            // Only the plane stores its mean distance in prim->error.
            prim->error = metrics[0];
            break;
        }
        case Primitive::Cylinder:
            status = pntsMapCylinder(n, points, prim);
            if (status != 0) return status;
            pntsEvalCylinder2(n, points, normals, *prim, metrics);
            break;
        case Primitive::Sphere:
            status = pntsMapSphere(n, points, prim);
            if (status != 0) return status;
            pntsEvalSphere2(n, points, normals, *prim, metrics);
            break;
    }
    return 0;
}

// The steps shared by the three fits, under the caller's trace frame.
static int defLoopSetPrimitive(Primitive kind, const MeshData& mesh, const PolygonProp& prop, int n,
                               const int* loops, int* made, PrimitiveDef* prim, double metrics[2]) {
    *made = 0;
    // The property check comes before any vertex work. A negative loop count is taken as 0.
    const std::size_t nloop = static_cast<std::size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0);
    if (prop.area.size() < nloop || prop.normal.size() < nloop) return kShortProperties;
    // A negative n is treated as an empty set. capacity allows three interior vertices per
    // polygon, and vlist has one extra entry so it is never empty. Example: 10 polygons give room
    // for 30 vertices in 31 slots.
    const int nlist = n > 0 ? n : 0;
    const int capacity = 3 * nlist;
    std::vector<int> vlist(static_cast<std::size_t>(capacity) + 1);
    int nvrtx = 0;
    int status = polyGetLoopSetPnts(mesh, nlist, loops, capacity, &nvrtx, vlist.data());
    if (status != 0) return status;
    traceInt("nvrtx=", nvrtx);
    // Too few points returns 0 with made still 0, before any normal or fit is computed. Example:
    // 12 interior vertices stop here.
    if (nvrtx < kMinPoints) return 0;

    std::vector<double> points(3 * static_cast<std::size_t>(nvrtx));
    std::vector<double> normals(3 * static_cast<std::size_t>(nvrtx));
    // Vertex i sits at offsets 3i..3i+2 of points and normals. One failing vertex normal stops the
    // fit with its status.
    for (int i = 0; i < nvrtx; i++) {
        meshVrtxPoint(mesh, vlist[i], &points[3 * static_cast<std::size_t>(i)]);
        status = vertexNormal(mesh, prop, vlist[i], &normals[3 * static_cast<std::size_t>(i)]);
        if (status != 0) return status;
    }
    return fitPrimitive(kind, nvrtx, points.data(), normals.data(), made, prim, metrics);
}

int polyDefPlane2(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops, int* made,
                  PrimitiveDef* prim, double metrics[2]) {
    TraceFrame trace(kTraceDefPlane, "polyDefPlane2");
    const int status =
        defLoopSetPrimitive(Primitive::Plane, mesh, prop, n, loops, made, prim, metrics);
    // Only a non-zero status is logged, under this routine's trace number, and it is returned
    // unchanged.
    if (status != 0) traceError(kTraceDefPlane, status);
    return status;
}

int polyDefCylinder2(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                     int* made, PrimitiveDef* prim, double metrics[2]) {
    TraceFrame trace(kTraceDefCylinder, "polyDefCylinder2");
    const int status =
        defLoopSetPrimitive(Primitive::Cylinder, mesh, prop, n, loops, made, prim, metrics);
    if (status != 0) traceError(kTraceDefCylinder, status);
    return status;
}

int polyDefSpherer2(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                    int* made, PrimitiveDef* prim, double metrics[2]) {
    TraceFrame trace(kTraceDefSphere, "polyDefSpherer2");
    const int status =
        defLoopSetPrimitive(Primitive::Sphere, mesh, prop, n, loops, made, prim, metrics);
    if (status != 0) traceError(kTraceDefSphere, status);
    return status;
}
