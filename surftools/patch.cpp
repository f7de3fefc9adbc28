/*
 * Cuts primitive patches for regions. srfitGenPrimitiveSurf groups the mesh loops by surface
 * number into a polygon set, gathers the distinct vertices of each flagged surface and hands them
 * to makePatch. makePatch picks a plane, cylinder or cone from the system flags and the shape
 * code, maps the vertices into the primitive's local frame to get their parameter ranges, widens
 * those ranges by kMargin and builds the patch. The result is deep-copied into the caller's
 * surface table and the local patch is freed. A mapping failure ends the whole loop; any other
 * failure only skips that surface.
 */
#include "surftools/patch.h"

#include <cstddef>

#include "bspline/primsurf.h"
#include "mesh/walk.h"
#include "numerics/polyset.h"
#include "runtime/trace.h"

static constexpr int kTracePartialPlane = 18011;
static constexpr int kTraceGenPrimitiveSurf = 26229;

// Margin of a patch beyond its points, as a share of their extent at each end.
static constexpr double kMargin = 0.2;

// Status of a patch whose region has no usable primitive or whose surface has no vertices.
static constexpr int kNoPrimitive = 1;
static constexpr int kNoVertex = 2;

int cagdCrePartialPlane(const PrimitiveDef& plane, const double urange[2], const double vrange[2],
                        int* made, Bsf* s) {
    TraceFrame trace(kTracePartialPlane, "cagdCrePartialPlane");
    // Reorders the plane's three axes into the row array that cagdCreGeneralPlane takes, axis0
    // first, so the patch's u and v run along axis0 and axis1.
    const double axis[3][3] = {{plane.axis0[0], plane.axis0[1], plane.axis0[2]},
                               {plane.axis1[0], plane.axis1[1], plane.axis1[2]},
                               {plane.axis2[0], plane.axis2[1], plane.axis2[2]}};
    const int status = cagdCreGeneralPlane(plane.point, axis, urange, vrange, made, s);
    if (status != 0) traceError(kTracePartialPlane, status);
    return status;
}

// Widens [r0, r1] by the margin at both ends.
static void widenRange(double r[2]) {
    // Example: [0, 10] gives d = 2 and [-2, 12]. A reversed range stays reversed, since d is then
    // negative and narrows it.
    const double d = (r[1] - r[0]) * kMargin;
    r[0] -= d;
    r[1] += d;
}

void srfitWidenAngleRange(double arange[2]) {
    widenRange(arange);
    // Example: [0, 300] widens to [-60, 360], a span of 420, so it becomes [-30, 330] about its
    // centre of 150.
    if (arange[1] - arange[0] > 360.0) {
        const double mid = 0.5 * (arange[0] + arange[1]);
        arange[0] = mid - 180.0;
        arange[1] = mid + 180.0;
    }
}

// The frame of a primitive as three rows, x axis first.
static void primitiveAxes(const PrimitiveDef& p, double axis[3][3]) {
    for (int k = 0; k < 3; k++) {
        axis[0][k] = p.axis0[k];
        axis[1][k] = p.axis1[k];
        axis[2][k] = p.axis2[k];
    }
}

// The primitive of the region that entry e names, or null.
static const PrimitiveDef* regionPrimitive(const FragmentClass& e,
                                           const std::vector<RegionInfo>& info) {
    // Entry 0 and region numbers past the end of the table give null, which makePatch reports as
    // kNoPrimitive.
    if (e.region < 1 || static_cast<std::size_t>(e.region) >= info.size()) return nullptr;
    return info[static_cast<std::size_t>(e.region)].prim.get();
}

// The patch of one surface. *mapStatus receives a failing mapping's status (fatal for the
// caller); the return value is the patch's own status (0 made, else not made).
static int makePatch(int i, int shape, const PrimitiveDef* prim, int npnt, const double* pnt,
                     const SysParam& sys, int* mapStatus, int* made, Bsf* patch) {
    *mapStatus = 0;
    *made = 0;
    // A plane shape with plnflg 2 never also counts as a solid. With neither flag in effect the
    // surface gets no patch and no error.
    const bool plane = sys.plnflg == 2 && shape == kRegionPlane;
    const bool solid =
        !plane && sys.primflg == 2 && (shape == kRegionCylinder || shape == kRegionCone);
    if (plane) traceInt("plane=", i);
    if (!plane && !solid) return 0;
    // These checks come after the plane trace, so a planar surface logs "plane=" even when it then
    // gets no patch.
    if (prim == nullptr) return kNoPrimitive;
    if (npnt <= 0) return kNoVertex;
    double axis[3][3];
    primitiveAxes(*prim, axis);
    if (plane) {
        double ur[2], vr[2];
        *mapStatus = pntsMapLocalPlane(npnt, pnt, prim->point, prim->axis0, prim->axis1,
                                       prim->axis2, ur, vr);
        // The mapping status is both stored and returned, so the caller sees it as fatal through
        // *mapStatus whatever the return value.
        if (*mapStatus != 0) return *mapStatus;
        widenRange(ur);
        widenRange(vr);
        return cagdCrePartialPlane(*prim, ur, vr, made, patch);
    }
    double hr[2], ar[2];
    int closed = 0;
    *mapStatus = shape == kRegionCylinder
                     ? pntsMapLocalCylinder(npnt, pnt, prim->point, axis, hr, &closed, ar)
                     : pntsMapLocalCone(npnt, pnt, prim->point, axis, hr, &closed, ar);
    if (*mapStatus != 0) return *mapStatus;
    widenRange(hr);
    srfitWidenAngleRange(ar);
    return shape == kRegionCylinder ? cagdCrePartialCylinder(*prim, hr, ar, made, patch)
                                    : cagdCrePartialCone(*prim, hr, ar, made, patch);
}

int srfitGenPrimitiveSurf(const MeshData& mesh, int n, const unsigned char* flags,
                          const FragmentClass* fclass, const int* surfmap,
                          const std::vector<RegionInfo>& info, const SysParam& sys, int* made,
                          Bsf* surfaces) {
    TraceFrame trace(kTraceGenPrimitiveSurf, "srfitGenPrimitiveSurf");
    PolygonSet set;
    int status = srfitGenPolygonSet(mesh.loop.num, n, surfmap, &set);
    if (status != 0) {
        traceError(kTraceGenPrimitiveSurf, status);
        return status;
    }
    // One vertex buffer, sized to the mesh's vertex count but never empty, is reused for every
    // surface.
    const int capacity = mesh.vrtx.num;
    std::vector<int> vlist(static_cast<std::size_t>(capacity > 0 ? capacity : 1));
    std::vector<double> pnt;
    for (int i = 1; i <= n; i++) {
        if (flags[i] == 0 || fclass[i].shape == 0) continue;
        traceInt("iregion=", i);
        const std::size_t g = static_cast<std::size_t>(i);
        int nv = 0;
        // A surface whose vertices cannot be gathered is skipped without an error line.
        if (polyGetLoopSetVrtx(mesh, set.count[g], set.list.data() + set.start[g], capacity, &nv,
                               vlist.data()) != 0) {
            continue;
        }
        pnt.assign(3 * static_cast<std::size_t>(nv), 0.0);
        for (int k = 0; k < nv; k++)
            meshVrtxPoint(mesh, vlist[static_cast<std::size_t>(k)],
                          &pnt[3 * static_cast<std::size_t>(k)]);
        Bsf patch;
        int patchMade = 0;
        int mapStatus = 0;
        const int patchStatus = makePatch(i, fclass[i].shape, regionPrimitive(fclass[i], info), nv,
                                          pnt.data(), sys, &mapStatus, &patchMade, &patch);
        // This is checked before the patch status, so a mapping failure stops the loop and the
        // patches already copied stay in surfaces.
        if (mapStatus != 0) {
            cagdFreBsf(&patch);
            status = mapStatus;
            break;
        }
        int copyStatus = 0;
        if (patchStatus == 0 && patchMade != 0) {
            // surfaces[i] gets its own copy because the local patch is released below on every
            // path. made[i] is set only when the copy succeeds.
            copyStatus = cagdCopyBsf(patch, &surfaces[i]);
            if (copyStatus == 0) made[i] = 1;
        }
        // A patch that cannot be made leaves its surface without one; the others go on.
        if (patchStatus != 0) traceError(kTraceGenPrimitiveSurf, patchStatus);
        if (copyStatus != 0) traceError(kTraceGenPrimitiveSurf, copyStatus);
        cagdFreBsf(&patch);
    }
    // The set is released both on the normal path and after a mapping failure; only a failure of
    // srfitGenPolygonSet returns earlier.
    srfitFrePolygonSet(&set);
    if (status != 0) traceError(kTraceGenPrimitiveSurf, status);
    return status;
}
