#pragma once
// Base surfaces of bounded regions: a polynomial B-spline surface in model coordinates that covers
// the points of one region with some margin, with the mean distance of the points to it.
//
//   method 0 (cagd2CreBoundBsf0): a plane patch over the region's frame;
//   methods 2, 3, 4: a least-squares fit of the points at their foot parameters on a start
//   surface, kept in shape by a support grid sampled on the start surface over the foot
//   parameters' box enlarged by e times its width at each end. Method 2 makes its start surface
//   by cagd2CrePolyBsf2, methods 3 and 4 take the caller's; method 4 also reports the largest
//   distance. Fewer than eight points get a plane patch instead.
//
// A frame is an origin and three orthonormal axes (axis[0] = x axis first). Points are n model
// points. Fit layouts have degrees mu, mv, nsu x nsv uniform segments, simple inner knots and
// fairing weights wu, wv (bspline/lsqsurface.h); support points weigh supw, region points 1.0.
// Support grid: gu = clamp(4 mu nsu, 16, 64), gv = clamp(4 mv nsv, 16, 64). Outputs: the made flag
// (0 at entry, 1 when complete), the surface (zeroed, nothing released; the caller releases it
// with cagdFreBsf), the mean distance (0 at entry) and, for method 4, the maximum distance.
// Plane patches over a zero-width extent are refused with the status of cagdCreGeneralPlane (2
// for u, 4 for v).

#include <vector>

#include "bspline/lsqsurface.h"
#include "bspline/records.h"

// What successive bounded fits over one start surface, one point set and one widening e share
// (methods 3 and 4): the points' foot parameters on the start (made by the first fit, with its
// status) and the last support grid sampled on the start, with its sizes. A fit that finds them
// made uses them instead of projecting and sampling again; they are the same values bit for bit.
// A fit over the kept feet and grid also shares the data part of its normal equations with the
// last fit of the same layout (the fits differ in their fairing weights only).
// Only successful projections and grids of a non-rational start are reused; the rest is made
// again, so that it writes its lines again.
// A fresh record (or a null pointer) makes a fit compute everything itself.
struct BoundStartKeep {
    bool projected = false;
    int projStatus = 0;
    int n = 0;
    std::vector<double> uv;  // 2 n foot parameters
    int gu = 0, gv = 0;      // the kept grid's sizes (0: no grid kept)
    int gridStatus = 0;
    std::vector<double> grid;  // 3 (gu + 1) (gv + 1) samples, column index fastest
    double supw = 0.0;         // the support weight of the kept data part
    LsqDataKeep data;          // the data part of the last fit's normal equations
};

// Method 0: the plane patch over the points' local x and y extents widened by half their width
// at each end; the mean distance is over the projections of the points onto it. Fewer than 3
// points: returns 0 with made 0, mean 0 and s untouched. Trace lines "pntnum=", "meanlen=".
// Returns 0; the status of cagdCreGeneralPlane, cagdProjPntBsfInit or cagdProjPntBsf.
// Trace number 25112.
int cagd2CreBoundBsf0(int n, const double* pnt, const double origin[3], const double axis[3][3],
                      int* made, Bsf* s, double* mean);

// Method 2: the start surface is cagd2CrePolyBsf2 with the same arguments (its status ends the
// routine); fewer than 8 points get the plane over the ranges it returned. Trace lines "numvx="
// (small regions), "meanlen=". Returns 0; the status of cagd2CrePolyBsf2, cagdCreGeneralPlane, a
// projection, cagdEvalBsf or cagdLsqBsfWdir. Trace number 25112.
int cagd2CreBoundBsf2(int n, const double* pnt, const double origin[3], const double axis[3][3],
                      int mu, int mv, int nsu, int nsv, double wu, double wv, double supw, double e,
                      int* made, Bsf* s, double* mean);

// Method 3: the start surface is start (model coordinates); fewer than 8 points get the plane
// over the points' local x and y extents, not widened (n = 0 is refused with 1). Trace lines and
// statuses as cagd2CreBoundBsf2 (without cagd2CrePolyBsf2). keep, when given, carries the feet
// and the grid between calls with the same start, points and e. Trace number 25112.
int cagd2CreBoundBsf3(int n, const double* pnt, const double origin[3], const double axis[3][3],
                      const Bsf& start, int mu, int mv, int nsu, int nsv, double wu, double wv,
                      double supw, double e, int* made, Bsf* s, double* mean,
                      BoundStartKeep* keep = nullptr);

// Method 4: as method 3, also writing the largest distance to maxdist. Trace number 25112.
int cagd2CreBoundBsf4(int n, const double* pnt, const double origin[3], const double axis[3][3],
                      const Bsf& start, int mu, int mv, int nsu, int nsv, double wu, double wv,
                      double supw, double e, int* made, Bsf* s, double* mean, double* maxdist,
                      BoundStartKeep* keep = nullptr);

// The surface of a polynomial height field: fits the points' local coordinates by
// pntsGenPolySrfSimple, samples it on the (gu + 1) x (gv + 1) grid over the points' local x, y
// box enlarged by e at each end, gives the grid chord-length parameters (cagdCalcGridPara2) and
// fits the grid alone (weight supw); maps the result to model coordinates. urange, vrange: first
// the points' local x and y ranges, then the grid's parameter ranges. Trace lines "uminmax=",
// "vminmax=", "meanlen=". Returns 0; the status of pntsGenPolySrfSimple or cagdLsqBsfWdir.
// Trace number 27111.
int cagd2CrePolyBsf2(int n, const double* pnt, const double origin[3], const double axis[3][3],
                     int mu, int mv, int nsu, int nsv, double wu, double wv, double supw, double e,
                     int* made, Bsf* s, double urange[2], double vrange[2]);

// Chord-length parameters of the grid of nu x nv points (column index fastest) with one start
// parameter pair per point: u of column j is the running sum of the mean (over the rows) distance
// between neighbouring columns, v of row i likewise over the columns; both are shifted so that
// the point (nv/2, nu/2) keeps its start parameters. uv: nu nv pairs; urange, vrange: the
// parameter ranges. Returns 0; 1 when nu or nv is below 1 (nothing written).
int cagdCalcGridPara2(int nu, int nv, const double* pnt, const double* startuv, double* uv,
                      double urange[2], double vrange[2]);
