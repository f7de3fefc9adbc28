#include "surface/reform.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/boundsurf.h"
#include "bspline/queries.h"
#include "mesh/mesh.h"
#include "mesh/walk.h"
#include "numerics/axes.h"
#include "numerics/polyset.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "surface/simpleframe.h"

using Size = std::size_t;

static constexpr int kTrace = 26225;
static constexpr int kFewestVertices = 8;
// The vertices' least-spread axis serves as the projection axis of the fit only while it stays
// within 45 degrees of the polygons' mean normal (cosine of 45 degrees).
static constexpr double kFacingCos = 0.70710678118654752;
// Corners a polygon walk may take.
static constexpr int kPolygonCorners = 16;

// The positions of the distinct vertices of region i into pnts; their number, or 0 when the
// listing fails.
static int reformInitVrtxData(const MeshData& mesh, const PolygonSet& set, int i,
                              std::vector<double>* pnts) {
    TraceFrame frame(kTrace, "srfit3ReformInitVrtxData");
    int npoly = 0;
    const int* polys = simpleGroup(set, i, &npoly);
    const std::vector<int> list(polys, polys + npoly);
    std::vector<int> vrtx(3 * static_cast<Size>(npoly) + 1);
    int m = 0;
    if (polyGetLoopSetVrtx(mesh, npoly, list.data(), 3 * npoly, &m, vrtx.data()) != 0) return 0;
    pnts->assign(3 * static_cast<Size>(m), 0.0);
    for (int k = 0; k < m; k++)
        meshVrtxPoint(mesh, vrtx[static_cast<Size>(k)], &(*pnts)[3 * static_cast<Size>(k)]);
    return m;
}

// Whether the net of s reaches beyond the box of the m points by more than the part's size: the
// bounded fit over folded points (a region that wraps around an axis seen from its frame) is
// ill-posed and can succeed with a net far off the region, which no later stage brings back.
static bool runsAway(const Bsf& s, int m, const double* pnts, double part) {
    return netReachBeyond(s, m, pnts) > part;
}

// The area-weighted mean normal of region i's polygons (unit length); false when their normals
// cancel or a walk fails.
static bool regionMeanNormal(const MeshData& mesh, const PolygonSet& set, int i, double n[3]) {
    int npoly = 0;
    const int* polys = simpleGroup(set, i, &npoly);
    n[0] = n[1] = n[2] = 0.0;
    int nbrs[kPolygonCorners], edges[kPolygonCorners], corners[kPolygonCorners];
    for (int k = 0; k < npoly; k++) {
        int count = 0;
        if (polyGetLoopVrtx(mesh, polys[k], kPolygonCorners, &count, nbrs, edges, corners) != 0 ||
            count < 3)
            return false;
        double o[3], p[3], q[3], c[3];
        meshVrtxPoint(mesh, corners[0], o);
        for (int j = 1; j + 1 < count; j++) {
            meshVrtxPoint(mesh, corners[j], p);
            meshVrtxPoint(mesh, corners[j + 1], q);
            for (int d = 0; d < 3; d++) {
                p[d] -= o[d];
                q[d] -= o[d];
            }
            mathVecCross3(p, q, c);
            for (int d = 0; d < 3; d++) n[d] += c[d];
        }
    }
    return mathVecNorm(3, n) > 1e-100 && mathVecNormalize3(n) == 0;
}

// The projection axis of the reformed fit. The principal axes put the vertices' least spread
// third; on a region that bends more than it is wide (a band of a cylinder narrower than its own
// sag, a wall reaching half way round) that is the axis the region bends about, seen along which
// the region collapses onto a curve and no surface over the frame's plane can follow it. Such a
// region, whose least-spread axis leans more than 45 degrees off its mean normal, is projected
// along that normal instead: axisZ the mean normal, axisX the largest-spread axis made square to
// it, axisY = axisZ x axisX. Other regions keep their principal axes.
static void facingAxes(const MeshData& mesh, const PolygonSet& set, int i, double axes[3][3]) {
    double n[3];
    if (!regionMeanNormal(mesh, set, i, n) || std::fabs(mathVecDot3(axes[2], n)) >= kFacingCos)
        return;
    for (int a = 0; a < 2; a++) {
        double x[3];
        const double along = mathVecDot3(axes[a], n);
        for (int d = 0; d < 3; d++) x[d] = axes[a][d] - along * n[d];
        if (mathVecNorm(3, x) < 0.5 || mathVecNormalize3(x) != 0) continue;
        double y[3];
        mathVecCross3(n, x, y);
        for (int d = 0; d < 3; d++) {
            axes[0][d] = x[d];
            axes[1][d] = y[d];
            axes[2][d] = n[d];
        }
        return;
    }
}

// The new simple surface of m points in the frame (centroid, axes). Returns the fit's status.
static int calcInitSimpleSurface(int m, const double* pnts, const double centroid[3],
                                 const double axes[3][3], int* made, Bsf* s) {
    TraceFrame frame(kTrace, "srfit3CalcInitSimpleSurface");
    double mean = 0.0;
    return cagd2CreBoundBsf2(m, pnts, centroid, axes, 3, 3, 2, 2, 20.0, 20.0, 1.0, 0.1, made, s,
                             &mean);
}

int superReformSimpleSurface(const MeshData& mesh, int n, const uint8_t* flags,
                             const uint8_t* merged, const int* regionmap, const GenParam& gen,
                             SimpleSurface* table, SimpleSurfProp* stat) {
    TraceFrame frame(kTrace, "superReformSimpleSurface");
    traceReal("exrate=", gen.baserate - 1.0);
    traceReal("maxrate=", gen.widerate - 1.0);
    traceReal("maxtol=", gen.maxtol);
    if (n == 0) return 0;  // no region to reform
    const Size need = static_cast<Size>(n < 0 ? 0 : n) + 1;
    if (n < 0 || table->flags.size() < need || table->simplesrf.size() < need ||
        table->frames.size() < need) {
        traceError(kTrace, 1);
        return 1;
    }
    PolygonSet set;
    srfitInitPolygonSet(&set);
    int status = srfitGenPolygonSet(mesh.loop.num, n, regionmap, &set);
    if (status != 0) {
        srfitFrePolygonSet(&set);
        traceError(kTrace, status);
        return status;
    }
    std::vector<double> pnts;
    const double part = mesh3CalcExtent(mesh);
    for (int i = 1; i <= n; i++) {
        if (flags[i] == 0 || merged[i] == 0) continue;
        traceInt("*iregion=", i);
        const int m = reformInitVrtxData(mesh, set, i, &pnts);
        if (m < kFewestVertices) continue;
        double centroid[3], axes[3][3];
        if (pntsCalcAxis3D(m, pnts.data(), centroid, axes) != 0) continue;
        facingAxes(mesh, set, i, axes);
        RegionProp& fr = table->frames[static_cast<Size>(i)];
        for (int d = 0; d < 3; d++) {
            fr.origin[d] = centroid[d];
            fr.axisX[d] = axes[0][d];
            fr.axisY[d] = axes[1][d];
            fr.axisZ[d] = axes[2][d];
        }
        int made = 0;
        Bsf fresh;
        if (calcInitSimpleSurface(m, pnts.data(), centroid, axes, &made, &fresh) != 0 ||
            made == 0 || runsAway(fresh, m, pnts.data(), part)) {
            cagdFreBsf(&fresh);
            continue;
        }
        traceText("***check1=", "new_simple_surface");
        Bsf copy;
        if (cagdCopyBsf(fresh, &copy) != 0) {
            traceInt("lost_simple_surface=", i);
            cagdFreBsf(&fresh);
            continue;
        }
        cagdFreBsf(&fresh);
        Bsf& slot = table->simplesrf[static_cast<Size>(i)];
        cagdFreBsf(&slot);
        slot = std::move(copy);
        table->flags[static_cast<Size>(i)] = 1;
        stat[i].box[0] = slot.brku[0];
        stat[i].box[1] = slot.brku[static_cast<Size>(slot.nsgmu)];
        stat[i].box[2] = slot.brkv[0];
        stat[i].box[3] = slot.brkv[static_cast<Size>(slot.nsgmv)];
    }
    srfitFrePolygonSet(&set);
    return 0;
}
