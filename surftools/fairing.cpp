/*
 * Sets up a fairing grid over a B-spline surface copied into its region frame, samples points and
 * normals there, and either sums the grids' fairness energies or fairs and refits the surfaces.
 * srfitCalcSurfQuality and fairOne share one order: copyToFrame, then layGrid, then sampleGrid,
 * and only then anything that reads the grid's steps, counts or samples. fairOne also gathers
 * constraint points, marks fixed and region nodes, runs srfitFairGridPoint, and may refit through
 * srfitCalcGridPointSurface. A refit built in the local frame is mapped back to model coordinates
 * before it replaces the caller's surface, and each working copy is released with cagdFreBsf.
 */
#include "surftools/fairing.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/gridfair.h"
#include "bspline/lsqsurface.h"
#include "mesh/walk.h"
#include "numerics/index.h"
#include "runtime/trace.h"

static constexpr int kTraceFairSurface = 26218;
static constexpr int kTraceFairGridPoint = 26299;
static constexpr int kTraceGridPointSurface = 26295;

// The fairing grid of a surface with its sampled points and normals.
struct FairGrid {
    int ku = 0, kv = 0;  // max(nsgm, 4) per direction
    int nu = 0, nv = 0;  // columns and rows
    double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
    double du = 0.0, dv = 0.0;
    std::vector<double> pnt;  // 3 per node, row by row, column fastest
    std::vector<double> nrm;  // 3 per node
};

// Lays the grid over s; false when s has no complete breakpoints.
static bool layGrid(const Bsf& s, FairGrid* g) {
    if (s.nsgmu < 1 || s.nsgmv < 1 || s.brku.size() <= at(s.nsgmu) ||
        s.brkv.size() <= at(s.nsgmv)) {
        return false;
    }
    g->ku = s.nsgmu > 4 ? s.nsgmu : 4;
    g->kv = s.nsgmv > 4 ? s.nsgmv : 4;
    g->umin = s.brku[0];
    g->umax = s.brku[at(s.nsgmu)];
    g->vmin = s.brkv[0];
    g->vmax = s.brkv[at(s.nsgmv)];
    g->du = (g->umax - g->umin) / (8 * g->ku);
    g->dv = (g->vmax - g->vmin) / (8 * g->kv);
    // The grid reaches two steps past each end of the domain. For example, nsgmu = 2 gives ku = 4,
    // nu = 37 and du = (umax - umin) / 32, so column 0 lies at umin - 2du and column 36 at umax +
    // 2du.
    g->nu = 8 * g->ku + 5;
    g->nv = 8 * g->kv + 5;
    return true;
}

// The parameters of node (row i, column j).
static void nodeParameters(const FairGrid& g, int i, int j, double uv[2]) {
    uv[0] = g.umin - 2.0 * g.du + j * g.du;
    uv[1] = g.vmin - 2.0 * g.dv + i * g.dv;
}

// Samples the point and the unit normal of s at every node. Returns 0 or the first failing
// evaluation's status.
static int sampleGrid(const Bsf& s, FairGrid* g) {
    // Margin nodes lie outside [umin, umax] x [vmin, vmax] and are evaluated like the others.
    const std::size_t nodes = at(g->nu) * at(g->nv);
    g->pnt.assign(3 * nodes, 0.0);
    g->nrm.assign(3 * nodes, 0.0);
    for (int i = 0; i < g->nv; i++) {
        for (int j = 0; j < g->nu; j++) {
            double uv[2];
            nodeParameters(*g, i, j, uv);
            const std::size_t node = 3 * (at(i) * at(g->nu) + at(j));
            // A node's normal is taken only when its point evaluates. On the first failure the
            // remaining nodes keep their zero fill.
            int status = cagdEvalBsf(s, uv, &g->pnt[node]);
            if (status == 0) status = cagdCalcNormBsf(s, uv, &g->nrm[node]);
            if (status != 0) return status;
        }
    }
    return 0;
}

// The fairness energy of the points with the normals.
static double gridEnergy(int nu, int nv, const double* pnt, const double* nrm) {
    std::vector<double> cu(at(nu) * at(nv)), cv(at(nu) * at(nv));
    mathGridSecondDiff(nu, nv, pnt, nrm, cu.data());
    mathGridFairMat(nu, nv, pnt, nrm, cv.data());
    double e = 0.0;
    mathGridFairEnergy(nu, nv, cu.data(), cv.data(), &e);
    return e;
}

// The frame of a region as three rows.
static void frameAxes(const RegionProp& f, double axis[3][3]) {
    // The axes are stored as rows, so the dot product of axis[r] with (p - origin) gives local
    // coordinate r.
    for (int k = 0; k < 3; k++) {
        axis[0][k] = f.axisX[k];
        axis[1][k] = f.axisY[k];
        axis[2][k] = f.axisZ[k];
    }
}

// A deep copy of s in the frame of f. Returns 0 or the copy's status.
static int copyToFrame(const Bsf& s, const RegionProp& f, Bsf* out) {
    // The work is done on a copy, so the caller's surface stays in model coordinates. On a copy
    // failure the caller still frees out.
    const int status = cagdCopyBsf(s, out);
    if (status != 0) return status;
    double axis[3][3];
    frameAxes(f, axis);
    return cagdTranLcBsf(f.origin, axis, out);
}

int srfitCalcSurfQuality(int n, const int* flags, const FragmentClass* fclass, const Bsf* surfaces,
                         const RegionProp* prop, double* sum) {
    TraceFrame trace(kTraceFairSurface, "srfitCalcSurfQuality");
    double total = 0.0;
    for (int s = 1; s <= n; s++) {
        if (flags[s] == 0 || fclass[s].zone != 0) continue;
        traceInt("isurf=", s);
        Bsf work;
        FairGrid g;
        // Thanks to short-circuit order, the grid is laid only after a good copy and sampled only
        // after it is laid. Any failure adds nothing to the total.
        if (copyToFrame(surfaces[s], prop[s], &work) == 0 && layGrid(work, &g) &&
            sampleGrid(work, &g) == 0) {
            total += gridEnergy(g.nu, g.nv, g.pnt.data(), g.nrm.data());
        }
        cagdFreBsf(&work);
    }
    *sum = total;
    return 0;
}

// The constraint points of surface s: the targets of its lines' points in the frame, and their
// local x, y as parameters. Returns 0, or 1 when the lines hold more points than are in use or
// name vertices beyond those in use.
static int constraintPoints(const ConSurf& con, int s, const RegionProp& f,
                            std::vector<double>* pos, std::vector<double>* uv) {
    pos->clear();
    uv->clear();
    // The running total covers every line of surface s. For example, lines of 5 and 4 points with
    // npntUsed = 8 give a total of 9, which returns 1. The long long keeps b + c from overflowing
    // int.
    long long total = 0;
    for (int k = 0; k < con.nlineUsed; k++) {
        if (con.lineSurf[at(k)] != s || con.lineCount[at(k)] <= 0) continue;
        const int b = con.lineStart[at(k)], c = con.lineCount[at(k)];
        total += c;
        if (total > con.npntUsed || b < 0 || static_cast<long long>(b) + c > con.npntUsed) return 1;
        for (int p = b; p < b + c; p++) {
            const int v = con.pntVrtx[at(p)];
            if (v < 0 || v >= con.nvrtxUsed) return 1;
            const double* t = &con.vrtxXyz[3 * at(v)];
            const double d[3] = {t[0] - f.origin[0], t[1] - f.origin[1], t[2] - f.origin[2]};
            const double q[3] = {d[0] * f.axisX[0] + d[1] * f.axisX[1] + d[2] * f.axisX[2],
                                 d[0] * f.axisY[0] + d[1] * f.axisY[1] + d[2] * f.axisY[2],
                                 d[0] * f.axisZ[0] + d[1] * f.axisZ[1] + d[2] * f.axisZ[2]};
            pos->insert(pos->end(), q, q + 3);
            // uv receives only x and y, while pos also receives z. Both are appended in the same
            // point order.
            uv->push_back(q[0]);
            uv->push_back(q[1]);
        }
    }
    return 0;
}

// Whether every constraint parameter truncates into the grid's cells over the domain.
static bool insideDomain(const FairGrid& g, const std::vector<double>& uv) {
    for (std::size_t i = 0; i + 1 < uv.size(); i += 2) {
        // trunc rounds toward zero, so a parameter less than one step outside the domain still
        // passes. With umin = 0 and du = 0.1, u = -0.05 gives trunc(-0.5) = 0 and passes, while u
        // = -0.1 gives -1 and fails. At the top, anything under 8ku + 1 steps passes.
        const double cu = std::trunc((uv[i] - g.umin) / g.du);
        const double cv = std::trunc((uv[i + 1] - g.vmin) / g.dv);
        if (!(cu >= 0.0 && cu <= 8.0 * g.ku && cv >= 0.0 && cv <= 8.0 * g.kv)) return false;
    }
    return true;
}

// Fixed marks: the nodes whose parameters lie near a constraint point.
static void markFixed(const FairGrid& g, const std::vector<double>& uv,
                      std::vector<unsigned char>* fixed) {
    // vmax - vmin + 4dv is the grid's whole v extent, margins included, and it is used for both
    // directions. The test exp(-d2/s2) > 0.9 means d < 0.3246 sigma. With kv = 4 and a v domain of
    // 1, dv = 0.03125 and sigma = 0.1125, so the radius is about 0.0365, a little over one step.
    const double sigma = 0.1 * (g.vmax - g.vmin + 4.0 * g.dv);
    const double s2 = sigma * sigma;
    fixed->assign(at(g.nu) * at(g.nv), 0);
    for (int i = 0; i < g.nv; i++) {
        for (int j = 0; j < g.nu; j++) {
            double here[2];
            nodeParameters(g, i, j, here);
            for (std::size_t c = 0; c + 1 < uv.size(); c += 2) {
                const double a = here[0] - uv[c], b = here[1] - uv[c + 1];
                double d2 = a * a + b * b;
                if (d2 <= 1e-100) d2 = 0.0;
                // One nearby constraint point is enough to fix a node.
                if (std::exp(-d2 / s2) > 0.9) {
                    (*fixed)[at(i) * at(g.nu) + at(j)] = 1;
                    break;
                }
            }
        }
    }
}

// The nearest grid index of parameter x on an axis starting at x0 with step d and count n.
static int nearestIndex(double x, double x0, double d, int n) {
    // A NaN fails r >= 0 and maps to 0. A vertex outside the grid lands on the nearest border
    // node.
    double r = std::round((x - x0) / d);
    if (!(r >= 0.0)) r = 0.0;
    if (r > n - 1) r = n - 1;
    return static_cast<int>(r);
}

// Region marks: the node nearest to each vertex of the polygons. Returns 0 or the status of the
// vertex collection.
static int markRegion(const MeshData& mesh, const std::vector<int>& loops, const FairGrid& g,
                      const RegionProp& f, std::vector<unsigned char>* region) {
    region->assign(at(g.nu) * at(g.nv), 0);
    // The buffer keeps at least one entry, so it is non-empty even for a mesh with no vertices.
    const int capacity = mesh.vrtx.num > 0 ? mesh.vrtx.num : 1;
    std::vector<int> vlist(at(capacity));
    int nv = 0;
    const int status = polyGetLoopSetVrtx(mesh, static_cast<int>(loops.size()), loops.data(),
                                          mesh.vrtx.num, &nv, vlist.data());
    if (status != 0) return status;
    for (int k = 0; k < nv; k++) {
        double p[3];
        meshVrtxPoint(mesh, vlist[at(k)], p);
        const double d[3] = {p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]};
        const double x = d[0] * f.axisX[0] + d[1] * f.axisX[1] + d[2] * f.axisX[2];
        const double y = d[0] * f.axisY[0] + d[1] * f.axisY[1] + d[2] * f.axisY[2];
        // The axis starts at column 0's parameter, umin - 2du, the same one nodeParameters uses.
        const int col = nearestIndex(x, g.umin - 2.0 * g.du, g.du, g.nu);
        const int row = nearestIndex(y, g.vmin - 2.0 * g.dv, g.dv, g.nv);
        (*region)[at(row) * at(g.nu) + at(col)] = 1;
    }
    return 0;
}

// Fairs surface s. Returns 1 on the constraint-point overflow; 0 otherwise (also when the
// surface is passed over).
static int fairOne(const MeshData& mesh, int s, const RegionProp& f, const std::vector<int>& loops,
                   const double tol[2], const double ref[2], const ConSurf& con, Bsf* surface,
                   double energy[2]) {
    traceInt("isurf=", s);
    Bsf work;
    // If the copy fails, the surface is passed over with status 0. Only a constraint overflow,
    // below, returns 1.
    if (copyToFrame(*surface, f, &work) != 0) {
        cagdFreBsf(&work);
        return 0;
    }
    std::vector<double> pos, uv;
    if (constraintPoints(con, s, f, &pos, &uv) != 0) {
        cagdFreBsf(&work);
        return 1;
    }
    FairGrid g;
    // insideDomain divides by du and dv, so the step tests come before it. Sampling happens only
    // after every earlier test passes.
    bool go = layGrid(work, &g) && g.du > 0.0 && g.dv > 0.0 && !(g.du < ref[0]) &&
              !(g.dv < ref[0]) && insideDomain(g, uv) && sampleGrid(work, &g) == 0;
    std::vector<unsigned char> fixed, region;
    if (go) {
        markFixed(g, uv, &fixed);
        traceInt("npoly=", static_cast<int>(loops.size()));
        go = markRegion(mesh, loops, g, f, &region) == 0;
    }
    std::vector<double> faired;
    if (go) {
        const double e0 = gridEnergy(g.nu, g.nv, g.pnt.data(), g.nrm.data());
        // These ranges span the whole grid. Since (urange[1] - urange[0]) / (nu - 1) = (8ku + 4)du
        // / (8ku + 4) = du, srfitCalcGridPointSurface places each node at the parameter it was
        // sampled at.
        const double urange[2] = {g.umin - 2.0 * g.du, g.umax + 2.0 * g.du};
        const double vrange[2] = {g.vmin - 2.0 * g.dv, g.vmax + 2.0 * g.dv};
        faired.assign(g.pnt.size(), 0.0);
        go = srfitFairGridPoint(g.nu, g.nv, g.pnt.data(), g.nrm.data(), fixed.data(), region.data(),
                                static_cast<int>(uv.size() / 2), uv.data(), pos.data(), urange,
                                vrange, tol, ref, faired.data()) == 0;
        if (go) {
            const double e1 = gridEnergy(g.nu, g.nv, faired.data(), g.nrm.data());
            // The energies are summed whenever fairing succeeds, whether or not a refit follows.
            // For example, e0 = 10 and e1 = 9.6 are both added, but 9.6 > 9.5, so there is no
            // refit.
            energy[0] += e0;
            energy[1] += e1;
            Bsf refit;
            int made = 0;
            if (srfitFairEnergyLowered(e0, e1) &&
                srfitCalcGridPointSurface(g.nu, g.nv, urange, vrange, faired.data(), work, &made,
                                          &refit) == 0 &&
                made != 0) {
                double axis[3][3];
                frameAxes(f, axis);
                // The refit was built from work, so it is in the local frame. It is mapped back
                // with the same origin and axes.
                cagdTranGlBsf(f.origin, axis, &refit);
                Bsf copy;
                // A fresh copy is taken before the old surface is freed, so a failed copy leaves
                // the old surface in place. refit itself is freed after this in every case.
                if (cagdCopyBsf(refit, &copy) == 0) {
                    cagdFreBsf(surface);
                    *surface = std::move(copy);
                }
            }
            cagdFreBsf(&refit);
        }
    }
    cagdFreBsf(&work);
    return 0;
}

int srfitGenFairSurface(const MeshData& mesh, int n, const int* flags, const RegionProp* prop,
                        const int* surfmap, const FragmentClass* fclass, const double tol[2],
                        const double ref[2], const ConSurf& con, Bsf* surfaces, double energy[2]) {
    TraceFrame trace(kTraceFairSurface, "srfitGenFairSurface");
    energy[0] = 0.0;
    energy[1] = 0.0;
    // The polygons of every surface, gathered in one pass over the mesh.
    std::vector<std::vector<int>> loops(at(n > 0 ? n + 1 : 1));
    for (int l = 1; l < mesh.loop.num; l++) {
        const int s = surfmap[l];
        if (mesh.loop.list[at(l)].flag != 0 && s >= 1 && s <= n) loops[at(s)].push_back(l);
    }
    for (int s = 1; s <= n; s++) {
        if (flags[s] == 0 || fclass[s].zone != 0) continue;
        // The first overflow ends the run. Surfaces already replaced stay replaced, and energy
        // holds the partial sums.
        if (fairOne(mesh, s, prop[s], loops[at(s)], tol, ref, con, &surfaces[s], energy) != 0) {
            traceError(kTraceFairSurface, 1);
            return 1;
        }
    }
    return 0;
}

int srfitFairGridPoint(int nu, int nv, const double* pnt, const double* nrm,
                       const unsigned char* fixed, const unsigned char* region, int m,
                       const double* uv, const double* pos, const double urange[2],
                       const double vrange[2], const double tol[2], const double ref[2],
                       double* out) {
    TraceFrame trace(kTraceFairGridPoint, "srfitFairGridPoint");
    if (nu < 3 || nv < 3) {
        traceError(kTraceFairGridPoint, 1);
        return 1;
    }
    const std::size_t nodes = at(nu) * at(nv);
    // cu and cv start as the bending fields of the input grid, and tu and tv are scratch space for
    // srfitFairGridIter.
    std::vector<double> cu(nodes), cv(nodes), tu(nodes), tv(nodes);
    mathGridSecondDiff(nu, nv, pnt, nrm, cu.data());
    mathGridFairMat(nu, nv, pnt, nrm, cv.data());
    int status =
        srfitFairGridIter(nu, nv, pnt, nrm, fixed, region, m, uv, pos, urange, vrange, tol[0],
                          tol[1], ref[0], out, tu.data(), tv.data(), cu.data(), cv.data());
    if (status == 0) {
        double e = 0.0;
        // The energy is recomputed on out with the original normals. Its value e is dropped, and
        // only the status is returned.
        mathGridSecondDiff(nu, nv, out, nrm, cu.data());
        mathGridFairMat(nu, nv, out, nrm, cv.data());
        status = mathGridFairEnergy(nu, nv, cu.data(), cv.data(), &e);
    }
    if (status != 0) traceError(kTraceFairGridPoint, status);
    return status;
}

// The continuity that the control-point count of one direction implies.
static int impliedContinuity(int m, int ncp, int nsgm) {
    // Integer division truncates. mu = 4, ncpu = 9, nsgmu = 3 gives 4 - 4/2 = 2, while ncpu = 8
    // gives 4 - 3/2 = 3. The nsgm == 1 branch avoids dividing by zero.
    return nsgm == 1 ? m - 1 : m - (ncp - m - 1) / (nsgm - 1);
}

int srfitCalcGridPointSurface(int nu, int nv, const double urange[2], const double vrange[2],
                              const double* pnt, const Bsf& ref, int* made, Bsf* out) {
    TraceFrame trace(kTraceGridPointSurface, "srfitCalcGridPointSurface");
    *made = 0;
    cagdFreBsf(out);
    // Five nodes per direction are needed for rows and columns 2..n-3 to hold at least one node.
    if (nu < 5 || nv < 5 || ref.nsgmu < 1 || ref.nsgmv < 1 || ref.brku.size() <= at(ref.nsgmu) ||
        ref.brkv.size() <= at(ref.nsgmv)) {
        traceError(kTraceGridPointSurface, 1);
        return 1;
    }
    std::vector<double> p, uv;
    // In fairOne's grid the dropped nodes are exactly the margins. With nu = 37 and ku = 4,
    // columns 2..34 run from umin to umax.
    for (int i = 2; i <= nv - 3; i++) {
        for (int j = 2; j <= nu - 3; j++) {
            const double* node = &pnt[3 * (at(i) * at(nu) + at(j))];
            p.insert(p.end(), node, node + 3);
            uv.push_back(urange[0] + j * (urange[1] - urange[0]) / (nu - 1));
            uv.push_back(vrange[0] + i * (vrange[1] - vrange[0]) / (nv - 1));
        }
    }
    const int np = static_cast<int>(uv.size() / 2);
    const std::vector<double> w(at(np), 1.0);
    const int cu = impliedContinuity(ref.mu, ref.ncpu, ref.nsgmu);
    const int cv = impliedContinuity(ref.mv, ref.ncpv, ref.nsgmv);
    // The fit writes into out, which starts as a deep copy of ref. If the copy fails, no fit is
    // run.
    int status = cagdCopyBsf(ref, out);
    if (status == 0) {
        std::vector<double> dist(at(np)), uvout(2 * at(np));
        status = cagdLsqMixBsfWdir(np, w.data(), p.data(), uv.data(), ref.mu, cu, ref.nsgmu + 1,
                                   ref.brku.data(), 3, 0.01, ref.mv, cv, ref.nsgmv + 1,
                                   ref.brkv.data(), 3, 0.01, made, out, dist.data(), uvout.data());
    }
    // On any failure made is reset, even when the fit had written it.
    if (status != 0) {
        *made = 0;
        traceError(kTraceGridPointSurface, status);
    }
    return status;
}
