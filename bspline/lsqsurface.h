#pragma once
// Penalised least-squares fitting of B-spline surfaces to scattered points that already carry
// surface parameters (u, v): weighted squared distances of the points to the surface at their
// fixed parameters plus a fairness term evaluated cell by cell on a grid of parameter cells.
//
// Per coordinate the fairness term is the midpoint rule of the energy
//     2 (d4S / du2 dv2)^2 + (d2S / du dv)^2
// weighted per cell by du wu(cell) dv wv(cell). The second derivatives in u alone and in v alone
// do not enter: any S = f(u) + g(v) costs nothing, a twist does. A cell that holds no data
// parameter gets the weights (wu0, wv0); the fitters pass ten times the direction weights there,
// so such a cell weighs 100 times as much as a cell with data.
//
// Points are n triples x, y, z; weights and distances n doubles; parameters n pairs (u, v).
// The control net of ncpu x ncpv points is numbered a + ncpu b (u fastest), N = ncpu ncpv, and
// the normal matrix is N x N and symmetric. cagdLsqMatBsf and cagdLsqFairMatBsf add to a dense
// matrix; the fitters assemble the same entries in the same order into a banded matrix
// (numerics/banded.h) of mu + ncpu mv diagonals on either side, since two control points couple
// only where their basis functions overlap, and solve it by banded elimination with the steps
// and statuses of the dense solve (the same solution). Right-hand sides are three columns of N
// values (all x, then all y, then all z). A direction of degree m, continuity c and nbrk
// breakpoints has (m + 1) + (nbrk - 2)(m - c) control points. Distances are |P - S(u, v)| at the
// given parameters (no projection). Every fit's result is polynomial.
//
// Statuses shared by the fitters, checked before anything is built (after the knot builder):
//   1 / 3  u / v degree outside 1..63;   2 / 4  u / v continuity outside 0..m-1 or breakpoints
//   not strictly ascending;   6  the net has more than kLsqMaxNet control points;
//   10  the banded normal matrix would take more than kBandMaxBytes (refused before it is
//   allocated; a net within kLsqMaxNet never needs that much, so 10 guards a raised limit).

#include <vector>

#include "bspline/records.h"
#include "numerics/banded.h"

// The largest control net (ncpu ncpv) a fit accepts (a dense matrix of that order is 8192^2
// doubles, 512 MiB; the band storage of the fitters never exceeds it).
constexpr int kLsqMaxNet = 8192;

// Clears the three right-hand-side columns rhs[3 ncpu ncpv], then adds for every point
// w_i bu[a] bv[b] (x_i, y_i, z_i) to entry a + ncpu b of the three columns (bu, bv the basis
// values of degrees mu, mv at u_i, v_i over the clamped knot vectors knotu, knotv). Returns 0.
int cagdLsqRhsBsf(int n, const double* w, const double* pnt, const double* uv, int mu, int mv,
                  int ncpu, int ncpv, const double* knotu, const double* knotv, double* rhs);

// Adds the data term sum_i w_i g_i g_i^T, g_i[a + ncpu b] = bu[a] bv[b], to the N x N matrix a,
// over the rows of the basis functions that are non-zero on the point's spans. Returns 0; 1 when
// nknotu != ncpu + mu + 1 or nknotv != ncpv + mv + 1 (nothing added).
int cagdLsqMatBsf(int n, const double* w, const double* uv, int mu, int mv, int ncpu, int ncpv,
                  int nknotu, const double* knotu, int nknotv, const double* knotv, double* a);

// Adds the fairness term to the N x N matrix a over nu x nv equal cells of the rectangle
// urange x vrange: a cell holding at least one of the n parameters (a parameter outside the
// rectangle counts for the nearest border cell) weighs (wu, wv), another (wu0, wv0); at each cell
// centre the pair entries get du wu dv wv [2 Bu2[a] Bu2[a'] Bv2[b] Bv2[b'] + Bu1[a] Bu1[a']
// Bv1[b] Bv1[b']]. Returns 0; 1 when a knot count does not match as in cagdLsqMatBsf, or nu or
// nv is below 1 (nothing added).
int cagdLsqFairMatBsf(int n, const double* uv, double wu, double wv, double wu0, double wv0, int nu,
                      int nv, const double urange[2], const double vrange[2], int mu, int mv,
                      int ncpu, int ncpv, int nknotu, const double* knotu, int nknotv,
                      const double* knotv, double* a);

// The surface of degrees mu, mv and continuities cu, cv over the breakpoints brku (nbrku) and
// brkv (nbrkv) that minimises the weighted squared distances plus the fairness term with the
// weights (wu, wv) and (10 wu, 10 wv) over three cells per segment and direction; the normal
// equations are solved for x, y and z at once by banded elimination. out is zeroed (nothing
// released) and receives the polynomial surface; dist the n distances; uvout a copy of the
// parameters (written first). Returns 0; the status of cagdBrkptToKnot (1: fewer than two
// breakpoints or a negative degree; u, then v); 1 to 4, 6 and 10 as above; the status of the solve
// (1 zero row, 2 no pivot: a singular system, as mathSolveLinearEq reports it), cagdAlcBsf,
// cagdSetBsf or cagdEvalBsf. Trace number 21070.
int cagdLsqBsfWdir(int n, const double* w, const double* pnt, const double* uv, int mu, int cu,
                   int nbrku, const double* brku, double wu, int mv, int cv, int nbrkv,
                   const double* brkv, double wv, Bsf* out, double* dist, double* uvout);

// The data part of cagdLsqBsfWdir's normal equations (the weighted point products and the
// right-hand sides, before the fairness term is added), kept between fits of the same points,
// weights and parameters over the same layout that differ only in their fairing weights. The
// layout (degrees, continuities, breakpoints bit for bit and the point count) is stored with it:
// a fit over another layout makes and keeps its own.
struct LsqDataKeep {
    bool made = false;
    int n = 0, mu = 0, cu = 0, mv = 0, cv = 0;
    std::vector<double> brku, brkv;
    BandMatrix a;
    std::vector<double> rhs;
};

// cagdLsqBsfWdir taking the data part from keep when it was made for the same layout (the caller
// vouches for the same points, weights and parameters), and storing it there otherwise: the same
// surface, distances and statuses bit for bit.
int cagdLsqBsfWdirKeep(int n, const double* w, const double* pnt, const double* uv, int mu, int cu,
                       int nbrku, const double* brku, double wu, int mv, int cv, int nbrkv,
                       const double* brkv, double wv, Bsf* out, double* dist, double* uvout,
                       LsqDataKeep* keep);

// Refits only the z coordinates of the control net of the polynomial or rational surface s (its
// degrees, knots and x, y coordinates are kept) by the sparse conjugate-gradient solve of the same
// functional (cellsu and cellsv fairness cells per segment), started from the current z values,
// tolerance 0.0001, at most N / 2 iterations. *flag: 1 converged, 2 accepted because the best
// residual fell below 0.05 times the start residual, 0 rejected (s unchanged). On acceptance the
// new z values are written and the surface becomes polynomial. dist receives the distances to
// the surface as it stands after the call, also when the solve was rejected; uvout a copy of the
// parameters. Trace lines "srate=" (fill rate), "nsiz=", "fiterr=", "itenum=". Returns 0; 9 when
// s is not a complete record (degree outside 1..63, arrays shorter than the counts, knot count
// mismatch); 6 and 10 as above; 1 when cellsu or cellsv is below 1; the status of mathGenSparseMat,
// mathSolveSparseCG or cagdEvalBsf. Trace number 21097.
int cagdLsqIterBsfWdirInit(int n, const double* w, const double* pnt, const double* uv, int cellsu,
                           double wu, int cellsv, double wv, int* flag, Bsf* s, double* dist,
                           double* uvout);

// Refits the control net of s, which must have been built on the same layout (degrees mu, mv,
// continuities cu, cv, breakpoints brku, brkv): when the fill rate of the normal matrix (entries
// of magnitude 1e-30 or more over N^2) is below 0.2, z alone by the sparse solve (tolerance
// 0.0001, at most 2N iterations, accepted as in cagdLsqIterBsfWdirInit; x, y kept); else x, y
// and z by the banded elimination (*flag 1). cellsu, cellsv fairness cells per segment. The knots
// of s are kept; an accepted net makes the surface polynomial. dist and uvout as in
// cagdLsqIterBsfWdirInit. Trace lines as there. Returns 0; the knot builder's status, 1 to 4, 6 and
// 10 as above; 1 when the layout differs from the surface's (ncpu, ncpv, mu, mv, or a knot
// differing by more than 1e-10 times the larger of 1 and the knot's magnitude) or its net is
// shorter than its counts (s, flag 0 and dist untouched), or cellsu or cellsv is below 1; the
// status of mathGenSparseMat, mathSolveSparseCG, the banded solve (as in cagdLsqBsfWdir) or
// cagdEvalBsf. Trace number 21097.
int cagdLsqMixBsfWdir(int n, const double* w, const double* pnt, const double* uv, int mu, int cu,
                      int nbrku, const double* brku, int cellsu, double wu, int mv, int cv,
                      int nbrkv, const double* brkv, int cellsv, double wv, int* flag, Bsf* s,
                      double* dist, double* uvout);
