/*
 * Estimates curvature about one mesh vertex from the edges around it. srfitCalcVrtxTensor gathers
 * the loops and edges near the vertex and adds one weighted edge term per edge through
 * addEdgeTerm. It then divides the sum by the gathered area inside the ball.
 * srfitCalcLocalCurvature builds on that tensor: it takes the eigenvalues and turns the
 * eigenvectors into two directions perpendicular to the caller's normal.
 */
#include "segment/localcurv.h"

#include <cmath>
#include <vector>

#include "mesh/curvtensor.h"
#include "mesh/loopgeom.h"
#include "mesh/walk.h"
#include "numerics/eigen.h"
#include "numerics/vector.h"

// Rings gathered about the vertex.
static constexpr int kTensorRings = 12;

// Adds the contribution of edge e (both loops other than loop 0) to sum. Returns false when a
// step fails and the edge adds nothing.
static bool addEdgeTerm(const MeshData& mesh, int e, const double p[3], double radius,
                        double sum[3][3]) {
    if (!meshEdgeIn(mesh, e)) return false;
    const MeshEdge& g = mesh.edge.list[e];
    // An edge with a loop number of 0 or below on either side has no second face to bend against,
    // so it adds nothing.
    if (g.loopA <= 0 || g.loopB <= 0) return false;
    double areaA = 0.0, areaB = 0.0, nA[3], nB[3], cA[3], cB[3];
    int corners = 0;
    if (poly2CalcVrtxNormal(mesh, g.loopA, &areaA, nA) != 0) return false;
    if (poly2CalcVrtxNormal(mesh, g.loopB, &areaB, nB) != 0) return false;
    if (polyCalcLoopCenter(mesh, g.loopA, &corners, cA) != 0) return false;
    if (polyCalcLoopCenter(mesh, g.loopB, &corners, cB) != 0) return false;
    const double dot = mathVecDot3(nA, nB);
    // Rounding may carry the dot product of two unit normals just below -1.
    double angle = dot < 1.0 ? std::acos(dot < -1.0 ? -1.0 : dot) : 0.0;
    // On equal areas loop A is the reference. Sign example: a ridge has the other centre below the
    // reference plane, so its angle stays positive, which is the convex case.
    const bool refB = areaB > areaA;
    const double* refC = refB ? cB : cA;
    const double* refN = refB ? nB : nA;
    const double* other = refB ? cA : cB;
    const double d[3] = {other[0] - refC[0], other[1] - refC[1], other[2] - refC[2]};
    if (mathVecDot3(d, refN) > 0.0) angle = -angle;
    double length = 0.0;
    if (poly2CalcEdgeDist(mesh, e, p, radius, &length) != 0) return false;
    double a[3], b[3];
    meshVrtxPoint(mesh, g.start, a);
    meshVrtxPoint(mesh, g.end, b);
    double dir[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    mathVecNormalize3(dir);
    // Example: an edge with 2 units inside the ball and normals 0.1 rad apart adds 0.2 · dir dirᵀ.
    // Coplanar loops give angle 0 and add nothing.
    const double w = length * angle;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) sum[r][c] += w * dir[r] * dir[c];
    return true;
}

int srfitCalcVrtxTensor(const MeshData& mesh, int vertex, double radius, double tensor[3][3]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) tensor[r][c] = 0.0;
    if (!meshVrtxIn(mesh, vertex)) return 1;
    std::vector<int> loops(kRingListSize), edges(kRingListSize), vrtxs(kRingListSize);
    int nloop = 0, nedge = 0, nvrtx = 0;
    const int status = poly2GrowVrtxRing(mesh, vertex, kTensorRings, radius, &nloop, loops.data(),
                                         &nedge, edges.data(), &nvrtx, vrtxs.data());
    if (status != 0) return status;
    double p[3];
    meshVrtxPoint(mesh, vertex, p);
    double area = 0.0;
    for (int i = 0; i < nloop; i++) {
        double a = 0.0;
        if (poly2CalcLocalProj(mesh, loops[i], p, radius, &a) == 0) area += a;
    }
    double sum[3][3] = {};
    for (int i = 0; i < nedge; i++) addEdgeTerm(mesh, edges[i], p, radius, sum);
    // The negated test also rejects a NaN area. The check comes after the edge sums, so on return
    // 4 the tensor stays at the zeros set above.
    if (!(area > 1e-100)) return 4;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) tensor[r][c] = sum[r][c] / area;
    return 0;
}

int srfitCalcLocalCurvature(const MeshData& mesh, int vertex, double radius, const double N[3],
                            double k[2], double d1[3], double d2[3]) {
    k[0] = k[1] = 0.0;
    for (int j = 0; j < 3; j++) d1[j] = d2[j] = 0.0;
    double t[3][3];
    int status = srfitCalcVrtxTensor(mesh, vertex, radius, t);
    if (status != 0) return status;
    const double a[9] = {t[0][0], t[0][1], t[0][2], t[1][0], t[1][1],
                         t[1][2], t[2][0], t[2][1], t[2][2]};
    double val[3], vec[3][3];
    status = mathEgnEq3(a, val, vec);
    if (status != 0) return status;
    status = mathSortEgn3(val, vec);
    if (status != 0) return status;
    // The third eigenvalue, the smallest in magnitude, is not used.
    k[0] = val[1];
    k[1] = val[0];
    mathVecCross3(vec[1], N, d1);
    // A zero status means eb × N could be normalised. When eb is parallel to N that product
    // vanishes, and the directions are built from ea instead.
    if (mathVecNormalize3(d1) == 0) {
        mathVecCross3(N, d1, d2);
        mathVecNormalize3(d2);
    } else {
        mathVecCross3(N, vec[0], d2);
        mathVecNormalize3(d2);
        mathVecCross3(d2, N, d1);
        mathVecNormalize3(d1);
    }
    return 0;
}
