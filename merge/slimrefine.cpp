#include "merge/slimrefine.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bspline/linecurve.h"
#include "classify/slimgroup.h"
#include "merge/boundrefine.h"
#include "mesh/walk.h"
#include "numerics/polyset.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "topology/closeloop.h"

static constexpr int kTracePass = 29105;
// Lines shorter than this are left as they are.
static constexpr int kMinLineEdges = 16;
static constexpr int kStatusNoMemory = 9;

static size_t at(int i) {
    return static_cast<size_t>(i);
}

// Scratch of one pass.
struct SlimWork {
    std::vector<unsigned char> sharp;  // per mesh edge: 1 for a sharp edge
    std::vector<int> list;             // region i's polygons, then the neighbour's
    std::vector<int> loopcount;        // lines per loop
    std::vector<int> nbr, snode, ecount;
    std::vector<int> edges;
    BoundaryWork bound;
};

static int allocSlimWork(const MeshData& mesh, const unsigned char* edgemark, SlimWork* w) {
    try {
        const size_t nloop = at(std::max(mesh.loop.num, 1));
        const size_t nedge = at(std::max(mesh.edge.num, 1));
        w->sharp.assign(nedge, 0);
        w->list.assign(nloop, 0);
        w->loopcount.assign(nedge, 0);
        w->nbr.assign(at(kTopoLineLimit), 0);
        w->snode.assign(at(kTopoLineLimit), 0);
        w->ecount.assign(at(kTopoLineLimit), 0);
        w->edges.assign(nedge, 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    for (int e = 0; e < mesh.edge.num; e++) w->sharp[at(e)] = (edgemark[e] & 0x0F) != 0 ? 1 : 0;
    return srfit3AlcBoundaryWork(mesh, &w->bound);
}

// Examines one line of region i towards k. Returns true when the line was counted (it wanders
// enough).
static bool refineSlimLine(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& set,
                           int i, int k, int ni, int e, const int* lineEdges, double minratio,
                           double slimlimit, int* map, SlimWork* w) {
    EdgeChain chain;
    if (polyGetEdgeChainVrtx(mesh, e, lineEdges, &chain) != 0) return false;
    double length = 0.0;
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
    if (sq <= 1e-100) return false;
    const double chord = std::sqrt(sq);
    if (chord < 1e-10 || length / chord < minratio) return false;
    int nk = 0;
    const int room = static_cast<int>(w->list.size()) - ni;
    if (srfit3GetNewPolygonSet(mesh, set, map, k, room, &nk, w->list.data() + ni) != 0 || nk <= 0)
        return true;
    double rate = 0.0;
    if (srfit3CalcSlimRate(mesh, ni + nk, w->list.data(), &rate) != 0) return true;
    int moved = 0;
    if (rate < slimlimit) {
        traceReal("rcon=", rate);
        if (superSmoothUnfairBoundary(mesh, prop, w->sharp.data(), i, k, ni + nk, w->list.data(),
                                      &moved, map) != 0)
            return true;
    } else {
        traceReal("linear=", rate);
        Bcv line;
        if (cagdCreLineBcv(p0, p1, &line) != 0) return true;
        const int status = superSmoothRegionBoundaryWork(
            mesh, chain, line, i, k, ni + nk, w->list.data(), meanlen, &moved, map, &w->bound);
        cagdFreBcv(&line);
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
    if (status != 0) {
        traceError(kTracePass, status);
        return status;
    }
    int nline = 0;
    for (int i = 1; i <= n; i++) {
        if (regflg[i] == 0) continue;
        int ni = 0;
        if (srfit3GetNewPolygonSet(mesh, set, map, i, static_cast<int>(w.list.size()), &ni,
                                   w.list.data()) != 0)
            continue;
        int nloopc = 0, nlines = 0;
        if (topo3GetCloseLoop(mesh, i, ni, w.list.data(), map, static_cast<int>(w.loopcount.size()),
                              &nloopc, w.loopcount.data(), kTopoLineLimit, &nlines, w.nbr.data(),
                              w.snode.data(), w.ecount.data(), w.edges.data()) != 0 ||
            nloopc == 0 || nlines == 0)
            continue;
        int offset = 0;
        for (int l = 0; l < nlines; l++) {
            const int k = w.nbr[at(l)], e = w.ecount[at(l)];
            const int first = offset;
            offset += e;
            if (k <= 0 || k > n || e < kMinLineEdges) continue;
            if (refineSlimLine(mesh, prop, set, i, k, ni, e, w.edges.data() + first, minratio,
                               slimlimit, map, &w))
                nline++;
        }
    }
    traceInt("**refine_line=", nline);
    return 0;
}
