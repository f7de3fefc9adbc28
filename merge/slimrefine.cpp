/*
 * Re-divides pairs of regions whose shared boundary line wanders far from straight.
 * srfit4RefineCurveBoundary builds the SlimWork scratch and the polygon set, then hands
 * srfit3VisitRegionLines a callback that skips lines under 16 edges and passes the rest to
 * refineSlimLine. refineSlimLine compares the line's length with its chord, appends region k's
 * polygons after region i's, and either regrows both regions when their slim rate is low or
 * rebuilds the boundary along the straight segment. The same SlimWork is reused for every line,
 * and map is rewritten in place by those calls.
 */
#include "merge/slimrefine.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bspline/linecurve.h"
#include "classify/slimgroup.h"
#include "merge/boundrefine.h"
#include "merge/regionlines.h"
#include "mesh/walk.h"
#include "numerics/index.h"
#include "numerics/polyset.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "topology/closeloop.h"

static constexpr int kTracePass = 29105;
// Lines shorter than this are left as they are.
static constexpr int kMinLineEdges = 16;
// Status returned when the scratch tables cannot be allocated.
static constexpr int kStatusNoMemory = 9;

// Scratch of one pass.
struct SlimWork {
    std::vector<unsigned char> sharp;  // per mesh edge: 1 for a sharp edge
    RegionLineWork lines;
    BoundaryWork bound;
};

// Returns 1 when any scratch table fails to allocate. An edge is sharp when any of its low four
// mark bits is set: 0x12 is sharp, 0x30 is not.
static int allocSlimWork(const MeshData& mesh, const unsigned char* edgemark, SlimWork* w) {
    try {
        w->sharp.assign(at(std::max(mesh.edge.num, 1)), 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (srfit3AlcRegionLineWork(mesh, &w->lines) != 0) return 1;
    for (int e = 0; e < mesh.edge.num; e++) w->sharp[at(e)] = (edgemark[e] & 0x0F) != 0 ? 1 : 0;
    return srfit3AlcBoundaryWork(mesh, &w->bound);
}

// Examines one line of region i towards k. Returns true when the line was counted (it wanders
// enough).
static bool refineSlimLine(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& set,
                           int i, int k, int ni, int e, const int* lineEdges, double minratio,
                           double slimlimit, int* map, SlimWork* w) {
    EdgeChain chain;
    // A line whose vertex chain cannot be walked is not counted.
    if (polyGetEdgeChainVrtx(mesh, e, lineEdges, &chain) != 0) return false;
    double length = 0.0;
    // length sums the e segments between chain vertices 0..e; meanlen, their average, is handed to
    // the straight rebuild.
    for (int s = 0; s < e; s++) {
        double p[3], q[3];
        meshVrtxPoint(mesh, chain.vrtx[at(s)], p);
        meshVrtxPoint(mesh, chain.vrtx[at(s + 1)], q);
        length += mathDistPntPnt(p, q);
    }
    const double meanlen = length / e;
    double p0[3], p1[3];
    meshVrtxPoint(mesh, chain.vrtx[0], p0);
    meshVrtxPoint(mesh, chain.vrtx[at(chain.nvrtx - 1)], p1);
    const double dx = p1[0] - p0[0], dy = p1[1] - p0[1], dz = p1[2] - p0[2];
    const double sq = dx * dx + dy * dy + dz * dz;
    // Coincident end vertices, as on a closed line, are dropped before the square root.
    if (sq <= 1e-100) return false;
    const double chord = std::sqrt(sq);
    // The wander test: a length of 12 over a chord of 3 gives a ratio of 4, which passes a
    // minratio of 3.
    if (chord < 1e-10 || length / chord < minratio) return false;
    std::vector<int>& list = w->lines.list;
    int nk = 0;
    // Region k's polygons are written after the first ni entries, so the first ni + nk entries
    // cover both regions.
    const int room = static_cast<int>(list.size()) - ni;
    if (srfit3GetNewPolygonSet(mesh, set, map, k, room, &nk, list.data() + ni) != 0 || nk <= 0)
        return true;
    double rate = 0.0;
    if (srfit3CalcSlimRate(mesh, ni + nk, list.data(), &rate) != 0) return true;
    int moved = 0;
    // A slim rate below the limit regrows both regions; otherwise the boundary is rebuilt along
    // the straight line.
    if (rate < slimlimit) {
        traceReal("rcon=", rate);
        if (superSmoothUnfairBoundary(mesh, prop, w->sharp.data(), i, k, ni + nk, list.data(),
                                      &moved, map) != 0)
            return true;
    } else {
        traceReal("linear=", rate);
        Bcv line;
        if (cagdCreLineBcv(p0, p1, &line) != 0) return true;
        const int status = superSmoothRegionBoundaryWork(
            mesh, chain, line, i, k, ni + nk, list.data(), meanlen, &moved, map, &w->bound);
        // The temporary line curve is released whatever the rebuild returned.
        cagdFreBcv(&line);
        // When nothing moved, the rebuild's status is logged and the line still counts.
        if (moved == 0) {
            traceText("**refine**", "noseparation");
            traceInt("retn1=", status);
            return true;
        }
    }
    traceText("**refine**", moved != 0 ? "complete" : "noseparation");
    return true;
}

int srfit4RefineCurveBoundary(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* edgemark, double minratio, double slimlimit,
                              int n, const unsigned char* regflg, int* map) {
    TraceFrame frame(kTracePass, "srfit4RefineCurveBoundary");
    // Negative counts and null arrays are refused before any allocation.
    if (n < 0 || edgemark == nullptr || regflg == nullptr || map == nullptr) {
        traceError(kTracePass, 1);
        return 1;
    }
    SlimWork w;
    if (allocSlimWork(mesh, edgemark, &w) != 0) {
        traceError(kTracePass, kStatusNoMemory);
        return kStatusNoMemory;
    }
    PolygonSet set;
    const int status = srfitGenPolygonSet(mesh.loop.num, n, map, &set);
    // A failed polygon set returns its status with map untouched.
    if (status != 0) {
        traceError(kTracePass, status);
        return status;
    }
    // nline is the number of lines for which the callback returned true.
    const int nline = srfit3VisitRegionLines(
        mesh, set, n, regflg, map, &w.lines, [&](int i, int ni, int k, int e, const int* edges) {
            if (e < kMinLineEdges) return false;
            return refineSlimLine(mesh, prop, set, i, k, ni, e, edges, minratio, slimlimit, map,
                                  &w);
        });
    traceInt("**refine_line=", nline);
    return 0;
}
