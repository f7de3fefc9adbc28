/*
 * Builds the extended loop set and points of one region for refits against a B-spline surface. The
 * region's loops are listed and a sample of their angles against the surface sets a growth
 * tolerance. The list then grows through neighbouring loops that agree with the surface within
 * that tolerance and lie inside a widened box. The grown list's distinct vertices are returned as
 * model points with their local extents. srfitGetExtendRegion runs these steps in order. loopAngle
 * is the one measure shared by the tolerance sampling and the growth test, so both judge loops the
 * same way.
 */
#include "surftools/extpoints.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "mesh/loopgeom.h"
#include "mesh/walk.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "surftools/loopgrow.h"

static constexpr int kTraceGetExtendRegion = 26222;
static constexpr int kTraceExtendSingleRegion = 26992;

static constexpr int kSampleLimit = 512;
static constexpr double kMaxTolerance = 6.0;

int srfitExtendSampleStep(int m) {
    // Integer division keeps the stride at 1 up to 1023 polygons; 1300 polygons give a stride of
    // 2, about 650 samples.
    return m <= kSampleLimit ? 1 : m / kSampleLimit;
}

double srfitExtendAngleTolerance(int k, double* angles) {
    if (k <= 0) return kMaxTolerance;
    mathHeapSortReal(k, angles);
    // Sorting reorders the caller's buffer in place. Index floor(0.9 k) picks the 90th-percentile
    // angle: k = 10 gives index 9, the largest, and k = 20 gives index 18, the second largest.
    const int idx = static_cast<int>(std::floor(0.9 * k));
    const double a = angles[idx < k ? idx : k - 1];
    return a < kMaxTolerance ? a : kMaxTolerance;
}

// The local x and y of p in the frame.
static void toLocal2(const double p[3], const double origin[3], const double axis[3][3],
                     double out[2]) {
    const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
    out[0] = mathVecDot3(d, axis[0]);
    out[1] = mathVecDot3(d, axis[1]);
}

// The outcome of measuring a loop against the surface.
enum class Angle { made, unmade, broken };

// The angle (degrees) of loop q against the surface. broken: q's ring or centroid cannot be
// made; unmade: the projection or the surface normal failed.
static Angle loopAngle(const MeshData& mesh, const std::array<float, 3>* normals, const Bsf& s,
                       int q, double* angle) {
    LoopRing ring;
    // The ring is walked only to test that it can be; a loop whose ring fails is reported broken
    // and is not measured.
    if (surfWalkLoopRing(mesh, q, &ring) != 0) return Angle::broken;
    int nc = 0;
    double c[3];
    if (polyCalcLoopCenter(mesh, q, &nc, c) != 0) return Angle::broken;
    double uv[2], foot[3], ns[3];
    // The refined projection starts from cagdProjPntBsfInit's guess and also yields the surface
    // normal ns; a non-zero nstatus counts as failure, just like a non-zero return.
    if (cagdProjPntBsfInit(s, c, uv, foot) != 0) return Angle::unmade;
    int nstatus = 0;
    if (cagdProjPntBsfNorm(s, c, uv, foot, ns, &nstatus) != 0 || nstatus != 0) return Angle::unmade;
    double nq[3] = {normals[q][0], normals[q][1], normals[q][2]};
    // A near-zero polygon normal is zeroed, so the dot is 0 and the angle 90 degrees, which any
    // tolerance below 90 rejects.
    if (mathVecDot3(nq, nq) < 1e-100) nq[0] = nq[1] = nq[2] = 0.0;
    // Taking |dot| ignores which way either normal points, so the angle lies in 0..90. Dot values
    // at or above 1 from rounding give 0 instead of reaching acos outside its domain.
    const double d = std::fabs(mathVecDot3(nq, ns));
    const double pi = 2.0 * std::acos(0.0);
    *angle = d < 1.0 ? std::acos(d) * 180.0 / pi : 0.0;
    return Angle::made;
}

int srfitExtendSingleRegion(const MeshData& mesh, const int* emarks,
                            const std::array<float, 3>* normals, const Bsf& surface,
                            const double origin[3], const double axis[3][3], const double urange[2],
                            const double vrange[2], double tol, int cap, int* npoly, int* polys) {
    TraceFrame trace(kTraceExtendSingleRegion, "srfitExtendSingleRegion");
    // Every loop may test its neighbours, since prepare always returns true. A neighbour is
    // accepted only when its angle could be made and is not above tol, so a loop whose projection
    // fails is refused from this loop.
    const int status = surfGrowLoopRegion(
        mesh, emarks, origin, axis, urange, vrange, cap, npoly, polys, [](int) { return true; },
        [&](int q) {
            double angle = 0.0;
            if (loopAngle(mesh, normals, surface, q, &angle) != Angle::made) return false;
            return !(angle > tol);
        });
    if (status != 0) traceError(kTraceExtendSingleRegion, status);
    return status;
}

// The model positions (into pnts) and the local extents of the distinct vertices of the listed
// loops. Returns 0 or the status of the vertex listing.
static int listPoints(const MeshData& mesh, int npoly, const int* polys, int vcap,
                      const double origin[3], const double axis[3][3], int* npnt, double* pnts,
                      double urange[2], double vrange[2]) {
    std::vector<int> vlist(static_cast<std::size_t>(vcap > 0 ? vcap : 0) + 1, 0);
    int nv = 0;
    const int status = polyGetLoopSetVrtx(mesh, npoly, polys, vcap, &nv, vlist.data());
    if (status != 0) return status;
    // The ranges start inverted so that the first vertex sets both ends; with no vertices they
    // stay at 1e100 and -1e100.
    urange[0] = vrange[0] = 1e100;
    urange[1] = vrange[1] = -1e100;
    for (int i = 0; i < nv; i++) {
        double* p = &pnts[3 * i];
        // pnts must hold 3 nv doubles; vertex i goes to pnts[3i..3i+2].
        meshVrtxPoint(mesh, vlist[i], p);
        double lp[2];
        toLocal2(p, origin, axis, lp);
        if (lp[0] < urange[0]) urange[0] = lp[0];
        if (lp[0] > urange[1]) urange[1] = lp[0];
        if (lp[1] < vrange[0]) vrange[0] = lp[1];
        if (lp[1] > vrange[1]) vrange[1] = lp[1];
    }
    *npnt = nv;
    return 0;
}

int srfitGetExtendRegion(const MeshData& mesh, const std::array<float, 3>* normals,
                         const int* emarks, const Bsf& surface, int r, const int* map, double f,
                         const double origin[3], const double axis[3][3], double urange[2],
                         double vrange[2], int pcap, int* npoly, int* polys, int vcap, int* npnt,
                         double* pnts) {
    TraceFrame trace(kTraceGetExtendRegion, "srfitGetExtendRegion");
    traceInt("segid=", r);
    *npoly = 0;
    *npnt = 0;
    int count = 0;
    for (int l = 0; l < mesh.loop.num; l++) {
        if (map[l] != r) continue;
        // Listing stops with status 1 as soon as a further loop would pass pcap; *npoly then stays
        // 0 while polys holds the loops seen so far.
        if (count >= pcap) {
            traceError(kTraceGetExtendRegion, 1);
            return 1;
        }
        polys[count++] = l;
    }
    *npoly = count;
    traceInt("npoly=", count);
    if (count == 0) return 0;

    int status = listPoints(mesh, count, polys, vcap, origin, axis, npnt, pnts, urange, vrange);
    if (status != 0) {
        traceError(kTraceGetExtendRegion, status);
        return status;
    }
    // Example: local x spanning 2..6 with f = 0.25 gives du = 1 and a growth box of 1..7. The box
    // only bounds growth and is not returned.
    const double du = f * (urange[1] - urange[0]), dv = f * (vrange[1] - vrange[0]);
    const double ubox[2] = {urange[0] - du, urange[1] + du};
    const double vbox[2] = {vrange[0] - dv, vrange[1] + dv};

    const int step = srfitExtendSampleStep(count);
    std::vector<double> angles;
    angles.reserve(static_cast<std::size_t>(count / step + 1));
    for (int i = 0; i < count; i += step) {
        double a = 0.0;
        // Loops whose angle cannot be made are left out, so the tolerance may rest on fewer than
        // count / step angles; with none it is the cap of 6.
        if (loopAngle(mesh, normals, surface, polys[i], &a) == Angle::made) angles.push_back(a);
    }
    const double tol = srfitExtendAngleTolerance(static_cast<int>(angles.size()), angles.data());

    status = srfitExtendSingleRegion(mesh, emarks, normals, surface, origin, axis, ubox, vbox, tol,
                                     pcap, npoly, polys);
    if (status != 0) {
        traceError(kTraceGetExtendRegion, status);
        return status;
    }
    traceInt("expoly=", *npoly);

    // Listing again replaces npnt, pnts and the ranges with the vertices of the grown set.
    status = listPoints(mesh, *npoly, polys, vcap, origin, axis, npnt, pnts, urange, vrange);
    if (status != 0) {
        traceError(kTraceGetExtendRegion, status);
        return status;
    }
    return 0;
}
