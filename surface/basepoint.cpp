/*
 * Measures how well each flagged region's mesh agrees with its surface and marks the vertices that
 * agree as base points. srfit3GenBasePoint lists a region's vertices and has vertexAngle project
 * each one onto the surface. vertexAngle compares the surface normal there with ringNormal's mean
 * polygon normal. The angles then go to srfit3SelectBasePoint, which keeps the best-agreeing
 * share. Only the basepnt output outlives a region, since the scratch vectors are refilled each
 * time, so a vertex listed in two regions is marked if either region takes it.
 */
#include "surface/basepoint.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "mesh/walk.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "surface/simpleframe.h"

using Size = std::size_t;

static constexpr int kTrace = 26233;
static constexpr int kFewestPolygons = 8;
static constexpr int kRingLimit = 256;
// At least this share of a region's vertices is kept, even when fewer lie within the angle limit.
static constexpr double kLeastShare = 0.8;
// Below this count the share rule gives way and every measured vertex is kept.
static constexpr int kFewestBasePoints = 32;

int srfit3SelectBasePoint(int m, const uint8_t* measured, const double* angle, double extraang,
                          uint8_t* take) {
    if (m <= 0) return 0;
    std::vector<double> key(static_cast<Size>(m));
    std::vector<int> rank(static_cast<Size>(m));
    int c = 0;
    for (int k = 0; k < m; k++) {
        // An unmeasured entry sorts with key 0, so it can take up one of the first c slots without
        // ever being marked.
        key[static_cast<Size>(k)] = measured[k] != 0 ? angle[k] : 0.0;
        rank[static_cast<Size>(k)] = k;
        take[k] = 0;
        if (measured[k] != 0 && angle[k] <= extraang) c++;
    }
    mathHeapSortRealIndex(m, key.data(), rank.data());
    // Example: m = 100 with 60 angles within extraang gives 0.6 < 0.8, so c = 80. For m = 20 the
    // count is at least 16, below 32, so c = 20 and every measured vertex is taken.
    if (static_cast<double>(c) / m < kLeastShare) c = static_cast<int>(kLeastShare * m);
    if (c < kFewestBasePoints) c = m;
    for (int k = 0; k < c; k++) {
        const int e = rank[static_cast<Size>(k)];
        if (measured[e] != 0) take[e] = 1;
    }
    return c;
}

// The mean unit normal of the polygons around vertex v (the exterior left out), walked from the
// vertex's own edge. False when the walk breaks or passes the ring limit, or the sum cannot be
// made unit.
static bool ringNormal(const MeshData& mesh, const PolygonProp& poly, int v, double out[3]) {
    const int first = mesh.vrtx.list[static_cast<Size>(v)].edge;
    if (!meshEdgeIn(mesh, first)) return false;
    double sum[3] = {0.0, 0.0, 0.0};
    int summed = 0;
    int e = first;
    for (int taken = 0;; taken++) {
        if (taken >= kRingLimit) return false;
        const MeshEdge& ed = mesh.edge.list[static_cast<Size>(e)];
        int loop = -1, next = -1;
        if (ed.start == v) {
            loop = ed.loopB;
            next = ed.nextB;
        } else if (ed.end == v) {
            loop = ed.loopA;
            next = ed.nextA;
        } else {
            return false;
        }
        if (loop > 0 && static_cast<Size>(loop) < poly.normal.size()) {
            for (int d = 0; d < 3; d++)
                sum[d] += poly.normal[static_cast<Size>(loop)][static_cast<Size>(d)];
            summed++;
        }
        // The ring is closed once the successor returns to the starting edge; 256 steps without
        // that count as a broken ring.
        if (next == first) break;
        if (!meshEdgeIn(mesh, next)) return false;
        e = next;
    }
    for (int d = 0; d < 3; d++) out[d] = sum[d];
    // With no interior polygon summed, the zero vector is returned as success; vertexAngle then
    // gets a dot product of 0 and an angle of 90 degrees.
    if (summed > 0 && mathVecNormalize3(out) != 0) return false;
    return true;
}

// The angle in degrees between the surface normal at the foot point of vertex v on s and the
// mean polygon normal around v. False when a step fails.
static bool vertexAngle(const MeshData& mesh, const PolygonProp& poly, const Bsf& s, int v,
                        double* angle) {
    double p[3], uv[2], foot[3], sn[3], pn[3];
    meshVrtxPoint(mesh, v, p);
    if (cagdProjPntBsfInit(s, p, uv, foot) != 0) return false;
    int nstatus = 0;
    if (cagdProjPntBsfNorm(s, p, uv, foot, sn, &nstatus) != 0 || nstatus != 0) return false;
    if (mathVecNormalize3(sn) != 0) return false;
    if (!ringNormal(mesh, poly, v, pn)) return false;
    // The absolute value ignores which way either normal points, so angles lie in 0..90 degrees; c
    // >= 1 keeps acos off values that rounding pushes just past 1.
    const double c = std::fabs(sn[0] * pn[0] + sn[1] * pn[1] + sn[2] * pn[2]);
    *angle = c >= 1.0 ? 0.0 : std::acos(c) * 180.0 / std::numbers::pi;
    return true;
}

int srfit3GenBasePoint(const MeshData& mesh, const PolygonProp& poly, int n, const uint8_t* flags,
                       const Bsf* surf, const PolygonSet& set, double extraang, uint8_t* basepnt) {
    TraceFrame frame(kTrace, "srfit3GenBasePoint");
    for (int v = 0; v < mesh.vrtx.num; v++) basepnt[v] = 0;
    // Sized for every mesh vertex, at least one entry, since the listing is bounded by
    // mesh.vrtx.num.
    std::vector<int> vrtx(static_cast<Size>(mesh.vrtx.num > 0 ? mesh.vrtx.num : 1));
    std::vector<uint8_t> measured, take;
    std::vector<double> angle;
    for (int i = 1; i <= n; i++) {
        if (flags[i] == 0) continue;
        int npoly = 0;
        const int* polys = simpleGroup(set, i, &npoly);
        if (npoly == 0) continue;
        int m = 0;
        if (polyGetLoopSetVrtx(mesh, npoly, polys, mesh.vrtx.num, &m, vrtx.data()) != 0) continue;
        traceInt("nump=", m);
        if (npoly < kFewestPolygons || (surf[i].mu == 0 && surf[i].mv == 0)) {
            for (int k = 0; k < m; k++) basepnt[vrtx[static_cast<Size>(k)]] = 1;
            continue;
        }
        measured.assign(static_cast<Size>(m), 0);
        angle.assign(static_cast<Size>(m), 0.0);
        take.assign(static_cast<Size>(m), 0);
        for (int k = 0; k < m; k++) {
            double a = 0.0;
            if (vertexAngle(mesh, poly, surf[i], vrtx[static_cast<Size>(k)], &a)) {
                measured[static_cast<Size>(k)] = 1;
                angle[static_cast<Size>(k)] = a;
            }
        }
        const int c =
            srfit3SelectBasePoint(m, measured.data(), angle.data(), extraang, take.data());
        traceInt("extranum=", c);
        for (int k = 0; k < m; k++) {
            if (take[static_cast<Size>(k)] != 0) basepnt[vrtx[static_cast<Size>(k)]] = 1;
        }
    }
    return 0;
}
