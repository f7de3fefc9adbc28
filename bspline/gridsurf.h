#pragma once
// Regular point grids over a parameter rectangle and the surfaces made from them: fitting a
// surface to a grid row by row and column by column, sampling a polynomial height surface into
// a B-spline surface, smooth heights on a grid from scattered samples held at 0 inside the
// samples' boundary loops, the refit of a base surface towards a point set by grid offsets, and
// chord-length parameters of a point grid.
//
// A grid has nu x nv nodes over [umin, umax] x [vmin, vmax]; node (i, j) (u index i, v index j)
// has u = umin + i (umax - umin) / (nu - 1), v = vmin + j (vmax - vmin) / (nv - 1) and its values
// at entry j nu + i (u index fastest). Ranges are (minimum, maximum). Points are x, y, z triples,
// parameters u, v pairs, marks and loop-end flags one byte each. Height fields: a point's x and
// y are its parameters and its z its height.

#include <cstdint>
#include <vector>

#include "bspline/records.h"

// A parameterised point grid, filled by the conformal maps of the surface construction tools.
struct ParaGrid {
    int32_t nu = 0;              // nodes along u
    int32_t nv = 0;              // nodes along v
    std::vector<double> points;  // nu nv points (x, y, z), u index fastest
    std::vector<double> uv;      // nu nv pairs: the surface parameters of each node
    std::vector<double> dir0;    // nu nv pairs: a first direction at each node (parameter plane)
    std::vector<double> dir1;    // nu nv pairs: a second direction at each node (parameter plane)
};

// Zeroes the grid, then sizes its four arrays for nu x nv nodes (all values 0) and sets nu, nv.
// Returns 0; 1 when nu or nv is below 1 (the grid stays zeroed).
int cagdAlcParaGrid(int nu, int nv, ParaGrid* g);

// Chord-length parameters of the nu x nv points: the k-th u spacing is the mean over the rows of
// the distance between nodes k and k + 1 (0 when its square is below 1e-100); the u parameters
// are the running sums less half the total, running from -Lu/2 to +Lu/2; likewise v down the
// columns. uv receives nu nv pairs, urange and vrange the two ranges. Returns 0; 1 when nu or nv
// is below 1 (nothing written).
int cagdCalcGridPara(int nu, int nv, const double* pnt, double* uv, double urange[2],
                     double vrange[2]);

// Fits the surface of degrees mu, mv with su x sv uniform segments (simple inner knots,
// ncpu = mu + su, ncpv = mv + sv control points) to the nu x nv points at the parameters upar (nu)
// and vpar (nv): every row by cagzFairPnt (end points kept), then every column of the row
// results. The continuities cu, cv are not used. out is zeroed (nothing released) and set.
// Returns 0; 1 when nu < ncpu; 2 when nv < ncpv; 3 when a degree lies outside 1..63 or a segment
// count is below 1; the status of cagdBrkptToKnot2, cagzFairPnt, cagdAlcBsf or cagdSetBsf.
int cagdFairGridBsf(int mu, int cu, int su, int mv, int cv, int sv, int nu, const double* upar,
                    int nv, const double* vpar, const double* pnt, Bsf* out);

// The surface of degrees mu, mv with su x sv segments over urange x vrange that follows the
// polynomial height h(u, v) of the given type and coefficients: the (8 su + 1) x (8 sv + 1) grid
// of points (u, v, h(u, v)) fitted by cagdFairGridBsf. out is zeroed first (nothing released).
// Trace lines "uminmax=", "vminmax=", "wminmax=" (smallest and largest sampled height).
// Returns 0; 1 when a segment count is below 1; the status of cagdFairGridBsf (never replaced by
// a flat surface). Trace number 19051.
int cagd2CrePolyFairBsf(int type, const double* coef, int mu, int mv, int su, int sv,
                        const double urange[2], const double vrange[2], Bsf* out);

// Smooth heights (nu nv) on the grid over urange x vrange from n samples (x = u, y = v, z =
// height) whose polylines end at samples with a non-zero loop-end flag: a surface of degrees
// mu, mv (continuity one less, su x sv segments) is fitted by cagdLsqIterBsfWdirInit (3 cells
// per segment, fairness weights wu, wv) to the samples with weight 1 and every node at height 0
// with weight 1 when it is fixed (cagd2ExtraFixedGridPoint), else wfree; each height is the
// surface's z at the node. Returns 0; the status of cagd2ExtraFixedGridPoint, cagdCreParaBsf,
// cagdLsqIterBsfWdirInit or cagdEvalBsf; 20 when the fit rejected its solve and left the surface
// unchanged. The heights stay 0 on every failure.
int cagdLsqGridHeight(int nu, int nv, const double urange[2], const double vrange[2], int n,
                      const unsigned char* loopend, const double* smp, int mu, int mv, int su,
                      int sv, double wu, double wv, double wfree, double* height);

// Moves the base surface towards the n points along z and refits it bicubically: residuals by
// projection (from each point's (x, y)), offsets on a fixed (6 max(su, 4) + 1) x
// (6 max(sv, 4) + 1) grid over the base's range, r + 1 cycles of up to two fits by
// cagdFairGridBsf. A fit that does not raise the count of residuals above cnttol (over the
// cycle's reference count) replaces out and sets *changed; the routine finishes when the largest
// residual falls below target. After each cycle the segment counts grow to
// max(s + 1, trunc(1.5 s)) of the current output. out receives a copy of the base first (nothing
// released). Trace lines "init_maxlen=", "init_meanlen=", "maxlen=", "meanlen=". Returns 0;
// the status of cagdCopyBsf or of the first evaluation of the base; of cagd2ExtraFixedGridPoint
// or cagd2CalcDiffGridPointBndZ (out then holds the last accepted surface). Trace number 26218.
int cagd2CalcFairGridSurface(int n, const unsigned char* loopend, const double* pnt,
                             const Bsf& base, int r, double cnttol, double target, Bsf* out,
                             int* changed);

// A run of cagd2CalcFairGridSurface kept for a later call on the same input (point count, loop
// ends, points, cnttol and target bit for bit, and a base with the same counts, flags and
// arrays) that differs at most in its cycle count: its output and flag after every cycle it ran
// to the end, and, when it finished early, the output it finished with (ended).
struct FairGridKeep {
    bool made = false;
    int n = 0;
    std::vector<unsigned char> loopend;
    std::vector<double> pnt;
    Bsf base;
    double cnttol = 0.0, target = 0.0;
    bool ended = false;
    std::vector<Bsf> after;
    std::vector<int> changedAfter;
};

// cagd2CalcFairGridSurface that takes its result from keep when keep holds a run of the same
// input that covers r + 1 cycles (it ran them all, or it finished early within them), and
// otherwise runs and stores the run in keep when it returned 0 and asked the log for no line (so
// that a call served from keep writes what the run wrote: nothing). The same surface, flag and
// status bit for bit as cagd2CalcFairGridSurface.
int cagd2CalcFairGridSurfaceKeep(int n, const unsigned char* loopend, const double* pnt,
                                 const Bsf& base, int r, double cnttol, double target, Bsf* out,
                                 int* changed, FairGridKeep* keep);

// Fixed nodes (one byte per node, 1 = fixed) of the grid: nodes not marked by
// cagd2ExtraBoundGridPoint (one grid step) and counted inside twice by cagd2ExtraInnerGridPoint
// for the n sample parameters uv with their loop-end flags. Returns 0; 1 when nu or nv is below 2
// or a range does not increase. Trace number 26029.
int cagd2ExtraFixedGridPoint(int nu, int nv, const double urange[2], const double vrange[2], int n,
                             const unsigned char* loopend, const double* uv, unsigned char* fixed);

// Marks (1) every node within about one cell step du, dv of one of the n sample parameters uv, in
// both directions; other marks 0. Returns 0; 1 when nu or nv is below 2, a range does not
// increase or a step is not positive. Trace number 26029.
int cagd2ExtraBoundGridPoint(int nu, int nv, const double urange[2], const double vrange[2],
                             double du, double dv, int n, const double* uv, unsigned char* marks);

// Inside counts 0..2 per node: the samples form polylines, each ended by a sample with a
// non-zero loop-end flag (not joined back to its start); a row (column) scan finds the polyline
// crossings of the node's grid line (segments spanning at least 1e-5 across it, crossings within
// 1e-5 merged) and, when their number is even, counts the node inside when an odd number lies
// below it. Returns 0; 1 when nu or nv is below 2 or a range does not increase.
// Trace number 26029.
int cagd2ExtraInnerGridPoint(int nu, int nv, const double urange[2], const double vrange[2], int n,
                             const unsigned char* loopend, const double* uv, unsigned char* counts);

// Grid offsets (nu nv) that carry the n point residuals (at parameters uv) onto the grid: up to
// 5 passes give each node the current residual of the nearest point within twice the cell
// diagonal (weight 1; fixed nodes 0 with weight 1; others 0 with weight 0), smooth the grid with
// pntsSmoothWGridPointLap and add it to the offsets; a pass whose mean absolute remaining
// residual (pntsPlnGridSrf at the points) exceeds the previous mean is dropped and ends the
// passes. Trace lines "errchk=", "errmax=", "errsum=". Returns 0; 1 when nu or nv is below 2 or
// a range does not increase; the status of pntsSmoothWGridPointLap or pntsPlnGridSrf.
// Trace number 26029.
int cagd2CalcDiffGridPointBndZ(int nu, int nv, const double urange[2], const double vrange[2],
                               int n, const double* uv, const unsigned char* fixed,
                               const double* resid, double* offset);
