/*
 * Builds per-vertex quadric error forms and uses them to price edge collapses.
 * mesh3CalcVrtxQuadric fills one vertex's slots of the tables Q, g and k, and
 * mesh3CalcCollapseCost then reads those slots for both ends of an edge. The cost path keeps the
 * solved least-error point only when it lies in the sphere on the edge and passes the ring check.
 * Otherwise it samples the edge through mesh3CalcCollapsePoint. Star and ring lists are
 * overwritten in the caller's CollapseWork.
 */
#include "mesh/quadric.h"

#include <cstddef>

#include "numerics/geometry.h"
#include "numerics/linear.h"
#include "numerics/vector.h"

// Cost of an edge that is not a candidate.
static constexpr double kNoCost = 1e100;

// When v is neither end, the start is returned.
static int otherEnd(const MeshData& mesh, int f, int v) {
    const MeshEdge& e = mesh.edge.list[f];
    return e.start == v ? e.end : e.start;
}

int mesh3CalcVrtxQuadric(const MeshData& mesh, int v, double* Q, double* g, double* k,
                         CollapseWork* work) {
    if (!meshVrtxIn(mesh, v)) return 0;
    double* q = &Q[6 * static_cast<std::size_t>(v)];
    double* gv = &g[3 * static_cast<std::size_t>(v)];
    // The entry is cleared before any early return, so a dead vertex, an unflagged one or a failed
    // rotation leaves zeros.
    for (int i = 0; i < 6; i++) q[i] = 0.0;
    for (int i = 0; i < 3; i++) gv[i] = 0.0;
    k[v] = 0.0;
    if (mesh.vrtx.list[v].flag == 0) return 0;
    int n = 0;
    int* spokes = work->starEdgesA.data();
    int* loops = work->starLoopsA.data();
    if (mesh3RotateVrtx(mesh, v, spokes, loops, &n) != 0) return 0;
    // Sums reach the tables only after every triangle succeeds, so a return of 1 leaves the entry
    // zero.
    double sq[6] = {0, 0, 0, 0, 0, 0}, sg[3] = {0, 0, 0}, sk = 0.0;
    double tri[9];
    meshVrtxPoint(mesh, v, &tri[0]);
    for (int i = 0; i < n; i++) {
        if (loops[i] == 0) continue;
        meshVrtxPoint(mesh, otherEnd(mesh, spokes[i], v), &tri[3]);
        // The modulo closes the fan: with n = 4, step 3 pairs spoke 3 with spoke 0.
        meshVrtxPoint(mesh, otherEnd(mesh, spokes[(i + 1) % n], v), &tri[6]);
        double centre[3], nrm[3], a;
        if (pntsCalcPolygonNorm(3, tri, centre, nrm, &a) != 0) return 1;
        // For the plane n.x + d = 0 through v, (n.x + d)^2 = x'(nn')x + 2d n.x + d^2. So sq takes
        // the upper triangle of nn', sg takes d n and sk takes d^2, each weighted by the area a.
        const double d = -mathVecDot3(nrm, &tri[0]);
        sq[0] += a * nrm[0] * nrm[0];
        sq[1] += a * nrm[0] * nrm[1];
        sq[2] += a * nrm[0] * nrm[2];
        sq[3] += a * nrm[1] * nrm[1];
        sq[4] += a * nrm[1] * nrm[2];
        sq[5] += a * nrm[2] * nrm[2];
        for (int c = 0; c < 3; c++) sg[c] += a * d * nrm[c];
        sk += a * d * d;
    }
    for (int i = 0; i < 6; i++) q[i] = sq[i];
    for (int i = 0; i < 3; i++) gv[i] = sg[i];
    k[v] = sk;
    return 0;
}

// The summed quadric of two vertices.
static void sumQuadric(const double QA[6], const double gA[3], double kA, const double QB[6],
                       const double gB[3], double kB, double Q[6], double g[3], double* k) {
    for (int i = 0; i < 6; i++) Q[i] = QA[i] + QB[i];
    for (int i = 0; i < 3; i++) g[i] = gA[i] + gB[i];
    *k = kA + kB;
}

// E(x) = x'Qx + 2 g.x + k.
static double quadricError(const double Q[6], const double g[3], double k, const double x[3]) {
    // Q packs the symmetric matrix as xx, xy, xz, yy, yz, zz; qx is the full matrix times x.
    const double qx[3] = {Q[0] * x[0] + Q[1] * x[1] + Q[2] * x[2],
                          Q[1] * x[0] + Q[3] * x[1] + Q[4] * x[2],
                          Q[2] * x[0] + Q[4] * x[1] + Q[5] * x[2]};
    return mathVecDot3(x, qx) + 2 * mathVecDot3(g, x) + k;
}

int mesh3CalcQuadricPoint(const double QA[6], const double gA[3], double kA, const double QB[6],
                          const double gB[3], double kB, double* err, double x[3]) {
    double Q[6], g[3], k;
    sumQuadric(QA, gA, kA, QB, gB, kB, Q, g, &k);
    // The gradient of E vanishes where Qx = -g, so the packed form is unpacked row-major and
    // solved for x.
    const double a[9] = {Q[0], Q[1], Q[2], Q[1], Q[3], Q[4], Q[2], Q[4], Q[5]};
    const double b[3] = {-g[0], -g[1], -g[2]};
    if (mathSolveEq3(a, b, x) != 0) {
        *err = 0.0;
        x[0] = x[1] = x[2] = 0.0;
        return 1;
    }
    *err = quadricError(Q, g, k, x);
    return 0;
}

int mesh3CalcCollapsePoint(const double PA[3], const double QA[6], const double gA[3], double kA,
                           const double PB[3], const double QB[6], const double gB[3], double kB,
                           int n, const double* ring, double tol, double* err, double x[3]) {
    *err = kNoCost;
    x[0] = x[1] = x[2] = 0.0;
    double Q[6], g[3], k;
    sumQuadric(QA, gA, kA, QB, gB, kB, Q, g, &k);
    bool found = false;
    // A later passing sample overwrites an earlier one, so the passing sample nearest PB wins; e <
    // kNoCost also rejects a NaN error.
    for (int s = 0; s <= 4; s++) {
        const double t = 0.25 * s;
        double y[3];
        for (int c = 0; c < 3; c++) y[c] = (1 - t) * PA[c] + t * PB[c];
        int verdict = 0;
        polyChkCollapseRing(y, n, ring, tol, &verdict);
        const double e = quadricError(Q, g, k, y);
        if (verdict == 0 && e < kNoCost) {
            for (int c = 0; c < 3; c++) x[c] = y[c];
            *err = e;
            found = true;
        }
    }
    // No sample passed, so the midpoint is taken without a ring check.
    if (!found) {
        for (int c = 0; c < 3; c++) x[c] = (PA[c] + PB[c]) / 2;
        *err = quadricError(Q, g, k, x);
    }
    return 0;
}

int mesh3CalcCollapseCost(const MeshData& mesh, int e, const double* Q, const double* g,
                          const double* k, double tol, double* cost, double x[3],
                          CollapseWork* work) {
    *cost = kNoCost;
    x[0] = x[1] = x[2] = 0.0;
    if (!meshEdgeIn(mesh, e) || mesh.edge.list[e].flag == 0) return 0;
    const int A = mesh.edge.list[e].start, B = mesh.edge.list[e].end;
    if (mesh3GetCollapseStar(mesh, A, B, work) != 0) return 0;
    const double* QA = &Q[6 * static_cast<std::size_t>(A)];
    const double* QB = &Q[6 * static_cast<std::size_t>(B)];
    const double* gA = &g[3 * static_cast<std::size_t>(A)];
    const double* gB = &g[3 * static_cast<std::size_t>(B)];
    double PA[3], PB[3];
    meshVrtxPoint(mesh, A, PA);
    meshVrtxPoint(mesh, B, PB);
    int n = 0;
    // The ring stays empty (n = 0) unless it is gathered below.
    double* ring = work->points.data();
    double err = 0.0, xs[3];
    if (mesh3CalcQuadricPoint(QA, gA, k[A], QB, gB, k[B], &err, xs) == 0) {
        const double toMid[3] = {xs[0] - (PA[0] + PB[0]) / 2, xs[1] - (PA[1] + PB[1]) / 2,
                                 xs[2] - (PA[2] + PB[2]) / 2};
        const double edge[3] = {PA[0] - PB[0], PA[1] - PB[1], PA[2] - PB[2]};
        // The solved point is kept only inside the sphere whose diameter is the edge. For PA =
        // (0,0,0) and PB = (2,0,0) the radius is 1, so (1,0.5,0) at distance 0.5 is kept and
        // (3,0,0) at distance 2 is not.
        if (mathVecNorm(3, toMid) <= mathVecNorm(3, edge) / 2) {
            int size = 0;
            if (mesh3GetCollapseRing(mesh, e, A, B, &size, work->ringEdges.data(),
                                     work->ringVrtx.data(), work->keptLoops.data(),
                                     work->keptSpokes.data(), work) == 0) {
                n = size;
                for (int i = 0; i < n; i++) meshVrtxPoint(mesh, work->ringVrtx[i], &ring[3 * i]);
                int verdict = 0;
                polyChkCollapseRing(xs, n, ring, tol, &verdict);
                if (verdict == 0) {
                    *cost = err > 0 ? err : 0.0;
                    for (int c = 0; c < 3; c++) x[c] = xs[c];
                    return 0;
                }
            }
        }
    }
    // Reached on a singular sum, a point outside the sphere, a failed ring gather or a failed ring
    // check.
    mesh3CalcCollapsePoint(PA, QA, gA, k[A], PB, QB, gB, k[B], n, ring, tol, &err, x);
    *cost = err > 0 ? err : 0.0;
    return 0;
}
