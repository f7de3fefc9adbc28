/*
 * Builds a region's extended loop set together with a polynomial height surface in the region's
 * frame. The region's loops are listed, and small regions are first padded with rings of
 * neighbours. The vertices' local positions and normals are fitted by pntsGenPolySrfNorm. The list
 * then grows through neighbours whose normals agree with that fit inside a widened box, and the
 * fit is repeated on the grown vertices. srfitGetExRegion runs these steps in order, and
 * gatherVertices feeds both fits. The first fit steers the growth; the surface returned is
 * whichever fit reports the lower error, the first on a tie.
 */
#include "surftools/extregion.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "mesh/loopgeom.h"
#include "mesh/walk.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "surftools/loopgrow.h"

static constexpr int kTraceGetExRegion = 26220;
static constexpr int kTraceGrowSingleRegion = 26992;
static constexpr int kTraceCalcVrtxNorm = 0;

// Vertex rotations are walked for at most this many edges.
static constexpr int kRotationLimit = 256;
// Below this many polygons a region first receives rings of neighbours; the rings stop growing
// once the list holds more.
static constexpr int kSmallRegion = 24;
// A small region receives at most four rounds of neighbour rings.
static constexpr int kRingPasses = 4;

// The local coordinates of p in the frame (origin, axis).
static void toLocal(const double p[3], const double origin[3], const double axis[3][3],
                    double out[3]) {
    // All three local coordinates are kept; the third serves as the height over local x and y.
    const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
    for (int k = 0; k < 3; k++) out[k] = mathVecDot3(d, axis[k]);
}

// A direction rotated into the frame.
static void dirToLocal(const double v[3], const double axis[3][3], double out[3]) {
    // Directions are only rotated; unlike points they take no origin shift.
    for (int k = 0; k < 3; k++) out[k] = mathVecDot3(v, axis[k]);
}

// The unit normal of the height surface of the given order at local (x, y).
static void heightNormal(int order, const PolySrf& s, double x, double y, double ns[3]) {
    const double uv[2] = {x, y};
    const double* c = s.coef;
    switch (order) {
        // Order 1 is a plane with slopes c[0] and c[1]; its normal (-c[0], -c[1], 1), normalised,
        // is the same at every point.
        case 1:
            ns[0] = -c[0];
            ns[1] = -c[1];
            ns[2] = 1.0;
            mathVecNormalize3(ns);
            return;
        // Order 2 takes dz/dx = 2 c[0] x + c[1] y + c[3] and dz/dy = 2 c[2] y + c[1] x + c[4].
        // Example: c = (1, 0, 0, 0, 0) at x = 0.5 gives slope 1 and normal (-1, 0, 1)/sqrt 2.
        case 2:
            ns[0] = -(2.0 * c[0] * x + c[1] * y + c[3]);
            ns[1] = -(2.0 * c[2] * y + c[1] * x + c[4]);
            ns[2] = 1.0;
            mathVecNormalize3(ns);
            return;
        case 3:
            pntsCalcPolySrfNorm3(uv, c, ns);
            return;
        case 4:
            pntsCalcPolySrfNorm4(uv, c, ns);
            return;
        // Any other order falls back to the frame's z axis.
        default:
            ns[0] = 0.0;
            ns[1] = 0.0;
            ns[2] = 1.0;
            return;
    }
}

int srfitGrowSingleRegion(const MeshData& mesh, const int* emarks,
                          const std::array<float, 3>* normals, int order, const PolySrf& surface,
                          const double origin[3], const double axis[3][3], const double urange[2],
                          const double vrange[2], double t, int cap, int* npoly, int* polys) {
    TraceFrame trace(kTraceGrowSingleRegion, "srfitGrowSingleRegion");
    // A loop tests its neighbours against the height surface's normal at its centroid; a
    // neighbour agrees when its normal, turned to the same side, differs by at most t and its
    // ring can be walked.
    double ns[3] = {0.0, 0.0, 0.0};
    // prepare writes ns and accept reads it, so each accept judges against the centroid normal of
    // the loop whose prepare ran last. prepare returns false when the centroid cannot be made.
    auto prepare = [&](int p) {
        int ncorner = 0;
        double c[3];
        if (polyCalcLoopCenter(mesh, p, &ncorner, c) != 0) return false;
        double lc[3];
        toLocal(c, origin, axis, lc);
        heightNormal(order, surface, lc[0], lc[1], ns);
        return true;
    };
    auto accept = [&](int q) {
        const std::array<float, 3>& fq = normals[q];
        const double nq0[3] = {fq[0], fq[1], fq[2]};
        double nq[3];
        dirToLocal(nq0, axis, nq);
        // Flipping q's normal onto the side of ns makes the test blind to orientation. For unit
        // vectors the distance is 2 sin(θ/2), so t = 0.1 allows about 5.7 degrees.
        if (mathVecDot3(nq, ns) < 0.0) {
            for (double& v : nq) v = -v;
        }
        const double d[3] = {nq[0] - ns[0], nq[1] - ns[1], nq[2] - ns[2]};
        if (mathVecNorm(3, d) > t) return false;
        LoopRing qring;
        return surfWalkLoopRing(mesh, q, &qring) == 0;
    };
    const int status = surfGrowLoopRegion(mesh, emarks, origin, axis, urange, vrange, cap, npoly,
                                          polys, prepare, accept);
    if (status != 0) traceError(kTraceGrowSingleRegion, status);
    return status;
}

// Pads the list in place with rings of neighbouring loops. Returns 0, or 1 when the list is full.
int srfitGetBoundEdgeRing(const MeshData& mesh, const int* emarks, int cap, int* npoly,
                          int* polys) {
    // listed marks the loops already in the list so that none is appended twice; invalid ids in
    // the input are not marked.
    const int nloop = mesh.loop.num > 0 ? mesh.loop.num : 0;
    std::vector<unsigned char> listed(static_cast<std::size_t>(nloop), 0);
    int count = *npoly;
    for (int i = 0; i < count; i++)
        if (meshLoopIn(mesh, polys[i])) listed[polys[i]] = 1;

    int first = 0;
    // Each pass walks only the loops appended by the previous pass (first..end), and the first
    // pass walks the input list, so the rings grow one layer at a time.
    for (int pass = 0; pass < kRingPasses; pass++) {
        const int end = count;
        for (int i = first; i < end; i++) {
            const int p = polys[i];
            if (p == 0) continue;
            LoopRing ring;
            if (surfWalkLoopRing(mesh, p, &ring) != 0) continue;
            for (int k = 0; k < ring.count; k++) {
                const int q = ring.nbrs[k];
                // Growth does not cross marked edges. It also skips loop 0, invalid loops, loops
                // already listed and loops whose own ring cannot be walked.
                if (emarks[ring.edges[k]] != 0) continue;
                if (q == 0 || !meshLoopIn(mesh, q) || listed[q] != 0) continue;
                LoopRing qring;
                if (surfWalkLoopRing(mesh, q, &qring) != 0) continue;
                // On overflow the function returns 1 with polys partly extended and *npoly
                // unchanged.
                if (count >= cap) return 1;
                polys[count++] = q;
                listed[q] = 1;
            }
        }
        first = end;
        // Growth stops when a pass adds nothing or the list exceeds 24 loops. Example: 5 loops
        // that gain a ring of 12 (17 in all) go on, and a further 20 (37) end it.
        if (count == end || count > kSmallRegion) break;
    }
    *npoly = count;
    return 0;
}

// Gives each vertex the normalised sum of the normals of the flagged listed loops around it;
// always returns 0.
int srfitCalcVrtxNorm(const MeshData& mesh, const std::array<float, 3>* normals, int npoly,
                      const int* polys, int k, const int* vrtxs, double* out) {
    TraceFrame trace(kTraceCalcVrtxNorm, "srfitCalcVrtxNorm");
    const int nloop = mesh.loop.num > 0 ? mesh.loop.num : 0;
    // Only listed loops whose flag is positive contribute their normals.
    std::vector<unsigned char> mark(static_cast<std::size_t>(nloop), 0);
    for (int i = 0; i < npoly; i++) {
        const int l = polys[i];
        if (meshLoopIn(mesh, l) && mesh.loop.list[l].flag > 0) mark[l] = 1;
    }
    // The outputs start at zero, so skipped vertices keep a zero normal.
    for (int i = 0; i < 3 * k; i++) out[i] = 0.0;

    for (int i = 0; i < k; i++) {
        const int v = vrtxs[i];
        if (!meshVrtxIn(mesh, v) || mesh.vrtx.list[v].flag == 0) continue;
        const int e0 = mesh.vrtx.list[v].edge;
        double sum[3] = {0.0, 0.0, 0.0};
        bool closed = false;
        int e = e0;
        for (int step = 0; step < kRotationLimit; step++) {
            if (!meshEdgeIn(mesh, e)) break;
            const MeshEdge& ed = mesh.edge.list[e];
            int l, next;
            // The rotation around v follows the side of the edge that faces v. From the start end
            // it takes loopB and nextB, from the end end loopA and nextA; an edge touching neither
            // end stops the walk.
            if (ed.start == v) {
                l = ed.loopB;
                next = ed.nextB;
            } else if (ed.end == v) {
                l = ed.loopA;
                next = ed.nextA;
            } else {
                break;
            }
            if (meshLoopIn(mesh, l) && mark[l] != 0) {
                for (int c = 0; c < 3; c++) sum[c] += normals[l][c];
            }
            e = next;
            // Only a rotation that returns to its first edge within 256 steps counts as closed. An
            // open fan, an invalid edge or a longer rotation leaves the vertex at zero.
            if (e == e0) {
                closed = true;
                break;
            }
        }
        if (!closed) continue;
        // Normalising the sum gives an unweighted average direction of the marked loops around v.
        mathVecNormalize3(sum);
        for (int c = 0; c < 3; c++) out[3 * i + c] = sum[c];
    }
    return 0;
}

// The distinct vertices of the listed loops (room for vcap), their local positions and their
// local vertex normals from the listed loops. Returns 0 or the status of the vertex listing.
static int gatherVertices(const MeshData& mesh, const std::array<float, 3>* normals, int npoly,
                          const int* polys, int vcap, const double origin[3],
                          const double axis[3][3], std::vector<int>* vlist, int* nv,
                          std::vector<double>* local, std::vector<double>* lnorm) {
    // vlist gets one slot beyond vcap.
    vlist->assign(static_cast<std::size_t>(vcap > 0 ? vcap : 0) + 1, 0);
    int status = polyGetLoopSetVrtx(mesh, npoly, polys, vcap, nv, vlist->data());
    if (status != 0) return status;
    const std::size_t n = static_cast<std::size_t>(*nv);
    local->assign(3 * n, 0.0);
    lnorm->assign(3 * n, 0.0);
    std::vector<double> vn(3 * n);
    // The vertex normals come from the listed loops only; they are then rotated into the frame
    // together with the positions.
    srfitCalcVrtxNorm(mesh, normals, npoly, polys, *nv, vlist->data(), vn.data());
    for (std::size_t i = 0; i < n; i++) {
        double p[3];
        meshVrtxPoint(mesh, (*vlist)[i], p);
        toLocal(p, origin, axis, &(*local)[3 * i]);
        dirToLocal(&vn[3 * i], axis, &(*lnorm)[3 * i]);
    }
    return 0;
}

// The extents of the local x and y of n local points.
static void localExtents(int n, const double* local, double urange[2], double vrange[2]) {
    // With no points the ranges stay inverted at 1e100 and -1e100.
    urange[0] = vrange[0] = 1e100;
    urange[1] = vrange[1] = -1e100;
    for (int i = 0; i < n; i++) {
        const double x = local[3 * i], y = local[3 * i + 1];
        if (x < urange[0]) urange[0] = x;
        if (x > urange[1]) urange[1] = x;
        if (y < vrange[0]) vrange[0] = y;
        if (y > vrange[1]) vrange[1] = y;
    }
}

int srfitGetExRegion(const MeshData& mesh, const std::array<float, 3>* normals, const int* emarks,
                     int r, const int* map, double f, double t, const double origin[3],
                     const double axis[3][3], int* order, PolySrf* surface, double urange0[2],
                     double vrange0[2], double urange[2], double vrange[2], int pcap, int* npoly,
                     int* polys, int vcap, int* npnt, double* pnts) {
    TraceFrame trace(kTraceGetExRegion, "srfitGetExRegion");
    traceInt("ichart=", r);
    // There is no early return for an empty region; it goes on to the ring step with count 0.
    int count = 0;
    for (int l = 0; l < mesh.loop.num; l++) {
        if (map[l] != r) continue;
        if (count >= pcap) {
            traceError(kTraceGetExRegion, 1);
            return 1;
        }
        polys[count++] = l;
    }
    *npoly = count;
    traceInt("npoly=", count);

    int status = 0;
    // Regions under 24 loops are padded with neighbour rings before the first fit, so that fit has
    // more vertices to rest on.
    if (count < kSmallRegion) {
        status = srfitGetBoundEdgeRing(mesh, emarks, pcap, npoly, polys);
        if (status != 0) {
            traceError(kTraceGetExRegion, status);
            return status;
        }
    }

    std::vector<int> vlist;
    std::vector<double> local, lnorm;
    int nv = 0;
    status = gatherVertices(mesh, normals, *npoly, polys, vcap, origin, axis, &vlist, &nv, &local,
                            &lnorm);
    if (status != 0) {
        traceError(kTraceGetExRegion, status);
        return status;
    }
    int type1 = 0;
    double coef1[15] = {};
    double err1 = 0.0;
    // pntsGenPolySrfNorm picks the order type1 and the 15 coefficients from the local positions
    // and normals. Its values are logged before its status is checked.
    status = pntsGenPolySrfNorm(nv, local.data(), lnorm.data(), &type1, coef1, &err1);
    traceInt("nvrtx=", nv);
    traceInt("mord=", type1);
    traceReal("errval=", err1);
    if (status != 0) {
        traceError(kTraceGetExRegion, status);
        return status;
    }
    *order = type1;
    surface->type = type1;
    for (int k = 0; k < 15; k++) surface->coef[k] = coef1[k];

    localExtents(nv, local.data(), urange0, vrange0);
    // urange0 and vrange0 return the widened growth box. Example: local y of 0..4 with f = 0.5
    // gives dv = 2 and a box of -2..6.
    const double du = f * (urange0[1] - urange0[0]);
    const double dv = f * (vrange0[1] - vrange0[0]);
    urange0[0] -= du;
    urange0[1] += du;
    vrange0[0] -= dv;
    vrange0[1] += dv;

    // Neighbours are compared with the first fit's normals within t, inside the widened box.
    status = srfitGrowSingleRegion(mesh, emarks, normals, type1, *surface, origin, axis, urange0,
                                   vrange0, t, pcap, npoly, polys);
    if (status != 0) {
        traceError(kTraceGetExRegion, status);
        return status;
    }
    traceInt("expoly=", *npoly);

    // The grown list is gathered again, overwriting vlist, local and lnorm.
    status = gatherVertices(mesh, normals, *npoly, polys, vcap, origin, axis, &vlist, &nv, &local,
                            &lnorm);
    if (status != 0) {
        traceError(kTraceGetExRegion, status);
        return status;
    }
    // pnts needs room for 3 nv doubles.
    for (int i = 0; i < nv; i++) meshVrtxPoint(mesh, vlist[i], &pnts[3 * i]);
    *npnt = nv;
    // urange and vrange receive the grown vertices' extents, not the box.
    localExtents(nv, local.data(), urange, vrange);

    int type2 = 0;
    double coef2[15] = {};
    double err2 = 0.0;
    status = pntsGenPolySrfNorm(nv, local.data(), lnorm.data(), &type2, coef2, &err2);
    traceInt("nvrtx=", nv);
    traceInt("mord=", type1);
    traceReal("errval=", err1);
    if (status != 0) {
        traceError(kTraceGetExRegion, status);
        return status;
    }
    // The second fit replaces the first only when its error is strictly lower; on a tie the first
    // fit stays.
    if (err1 > err2) {
        *order = type2;
        surface->type = type2;
        for (int k = 0; k < 15; k++) surface->coef[k] = coef2[k];
    }
    return 0;
}
