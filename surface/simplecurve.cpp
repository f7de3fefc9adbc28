#include "surface/simplecurve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/linecurve.h"
#include "bspline/lsqcurve.h"
#include "numerics/axes.h"
#include "numerics/polyline.h"
#include "runtime/trace.h"

using Size = std::size_t;

static constexpr int kTrace = 26288;
static constexpr int kMaxTries = 8;
static constexpr int kMaxSegments = 8;
// The status of a chain that the fit along its main axis cannot follow (the line keeps no curve).
static constexpr int kTurnsBack = 1;

// The vertex chain of a line from its start node's vertex along its edges to its end node's
// vertex. False when a node or an edge is out of range, an edge does not continue the chain or
// the edges run out before the end vertex is reached.
static bool lineChain(const MeshData& mesh, const BrepModel& topo, const BrepLine& line,
                      std::vector<int>* chain) {
    const int nnode = topo.nodes.num;
    if (line.snode < 1 || line.snode > nnode || line.enode < 1 || line.enode > nnode) return false;
    if (static_cast<int>(line.edge.size()) < line.nedge) return false;
    const int first = topo.nodes.entries[static_cast<Size>(line.snode)].vrtx;
    const int last = topo.nodes.entries[static_cast<Size>(line.enode)].vrtx;
    chain->assign(1, first);
    int cur = first;
    for (int k = 0; k < line.nedge; k++) {
        const int e = line.edge[static_cast<Size>(k)];
        if (!meshEdgeIn(mesh, e)) return false;
        const MeshEdge& ed = mesh.edge.list[static_cast<Size>(e)];
        int next = 0;
        if (ed.start == cur) {
            next = ed.end;
        } else if (ed.end == cur) {
            next = ed.start;
        } else {
            return false;
        }
        chain->push_back(next);
        cur = next;
        if (cur == last) return true;
    }
    return false;
}

// The points of the chain's vertices, three doubles each.
static std::vector<double> chainPoints(const MeshData& mesh, const std::vector<int>& chain) {
    std::vector<double> p(3 * chain.size());
    for (Size k = 0; k < chain.size(); k++) {
        const MeshVrtx& v = mesh.vrtx.list[static_cast<Size>(chain[k])];
        p[3 * k] = v.x;
        p[3 * k + 1] = v.y;
        p[3 * k + 2] = v.z;
    }
    return p;
}

// 2c - 1 points: the c chain points at even positions, the midpoint of each neighbouring pair
// between them.
static std::vector<double> densify(const std::vector<double>& p, int c) {
    std::vector<double> d(3 * static_cast<Size>(2 * c - 1));
    for (int k = 0; k < c; k++) {
        for (int a = 0; a < 3; a++) {
            d[3 * static_cast<Size>(2 * k) + a] = p[3 * static_cast<Size>(k) + a];
            if (k + 1 < c)
                d[3 * static_cast<Size>(2 * k + 1) + a] =
                    0.5 * (p[3 * static_cast<Size>(k) + a] + p[3 * static_cast<Size>(k + 1) + a]);
        }
    }
    return d;
}

// Whether n points run back along the axis that cagd2LsqFairBcv parameterises them by (their main
// axis, turned to run from the first point towards the last): some point lies more than tol
// behind the farthest point before it. Such a chain (a line that bends round by more than a half
// turn, such as a nearly closed circle) gets parameters that fold over, and the fit through them
// does not follow it.
static bool turnsBack(int n, const double* pnts, double tol) {
    double centre[3], axis[3][3];
    if (pntsCalcAxis3D(n, pnts, centre, axis) != 0) return false;
    const double* last = &pnts[3 * static_cast<Size>(n - 1)];
    const double dir[3] = {last[0] - pnts[0], last[1] - pnts[1], last[2] - pnts[2]};
    const double sense = axis[0][0] * dir[0] + axis[0][1] * dir[1] + axis[0][2] * dir[2];
    const double sign = sense < 0.0 ? -1.0 : 1.0;
    double farthest = 0.0;
    for (int k = 0; k < n; k++) {
        const double* p = &pnts[3 * static_cast<Size>(k)];
        double along = 0.0;
        for (int a = 0; a < 3; a++) along += sign * axis[0][a] * (p[a] - centre[a]);
        if (k == 0 || along > farthest) farthest = along;
        if (farthest - along > tol) return true;
    }
    return false;
}

// Fits a chain of c >= 8 points: smoothed, then fitted with a growing segment count. *s enters
// as the starting count and leaves as the count used. Returns 0 or a failing step's status.
static int fitLongChain(int c, const std::vector<double>& pnts, double tol, double ftol,
                        const CurveFitCtrl& ctrl, int* s, Bcv* out) {
    std::vector<double> smooth(pnts.size());
    int status = pntsFairPolyline2(c, pnts.data(), ftol, smooth.data());
    if (status != 0) return status;
    if (turnsBack(c, smooth.data(), tol)) return kTurnsBack;
    const std::vector<double> w(static_cast<Size>(c), 1.0);
    std::vector<double> dist(static_cast<Size>(c), 0.0);
    const int limit = std::min(c / 8 + 1, kMaxSegments);
    for (int t = 0; t < kMaxTries; t++) {
        Bcv fit;
        if (cagd2LsqFairBcv(c, w.data(), smooth.data(), ctrl.degree, ctrl.cont, *s, ctrl.fair, &fit,
                            dist.data()) != 0) {
            cagdFreBcv(&fit);
            continue;
        }
        double sum = 0.0;
        for (double d : dist) sum += std::fabs(d);
        if (tol > sum / c || *s >= limit) {
            *out = std::move(fit);
            return 0;
        }
        cagdFreBcv(&fit);
        (*s)++;
    }
    return cagdFitLineBcv(c, smooth.data(), out);
}

// The working curve of a chain of c points. Returns 0 or the failing step's status.
static int fitChain(int c, const std::vector<double>& pnts, double tol, double ftol,
                    const CurveFitCtrl& ctrl, int* s, Bcv* out) {
    if (c <= 3) return cagdCreLineBcv(&pnts[0], &pnts[3 * static_cast<Size>(c - 1)], out);
    if (c <= 7) {
        const int m = 2 * c - 1;
        const std::vector<double> dense = densify(pnts, c);
        std::vector<double> smooth(dense.size());
        const int status = pntsFairPolyline2(m, dense.data(), ftol, smooth.data());
        if (status != 0) return status;
        if (turnsBack(m, smooth.data(), tol)) return kTurnsBack;
        const std::vector<double> w(static_cast<Size>(m), 1.0);
        std::vector<double> dist(static_cast<Size>(m), 0.0);
        return cagd2LsqFairBcv(m, w.data(), smooth.data(), ctrl.degree, ctrl.cont, *s, ctrl.fair,
                               out, dist.data());
    }
    return fitLongChain(c, pnts, tol, ftol, ctrl, s, out);
}

int srfit3GenSimpleCurve2(const MeshData& mesh, const BrepModel& topo, double tol,
                          const double tol2[2], uint8_t* curveflg, Bcv* curve, CurveFitCtrl* ctrl) {
    TraceFrame frame(kTrace, "srfit3GenSimpleCurve2");
    const int numline = topo.lines.num;
    for (int j = 0; j <= numline; j++) {
        curveflg[j] = 0;
        curve[j] = Bcv{};
    }
    const double ftol = 10.0 * tol2[0];
    std::vector<int> chain;
    for (int j = 1; j <= numline; j++) {
        traceInt("lineid=", j);
        const BrepLine& line = topo.lines.entries[static_cast<Size>(j)];
        if (line.nedge <= 0) continue;
        if (!lineChain(mesh, topo, line, &chain)) continue;
        const int c = static_cast<int>(chain.size());
        const std::vector<double> pnts = chainPoints(mesh, chain);
        int s = ctrl[j].nsgm;
        Bcv work;
        if (fitChain(c, pnts, tol, ftol, ctrl[j], &s, &work) != 0) continue;
        double plen = 0.0;
        cagd2CalcFormPropBcv(work, &plen);
        if (cagdCopyBcv(work, &curve[j]) != 0) {
            curve[j] = Bcv{};
            continue;
        }
        curveflg[j] = 1;
        cagdFreBcv(&work);
        ctrl[j].npoint = c;
        ctrl[j].nsgm = s;
        ctrl[j].plen = plen;
    }
    return 0;
}
