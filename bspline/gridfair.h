#pragma once
// Fairing of a regular grid of surface points: the bending of the grid lines at each node, the
// fairness energy of a pair of bending fields, smoothed target bending, point moves along the
// node normals towards the targets, a correction surface that pulls the grid back towards
// measured samples, and the iteration that combines them.
//
// A grid has nu x nv nodes (at least three each way), node (i, j) (u index i, v index j) at entry
// j nu + i: the u index runs fastest. Points and normals are three doubles per node; normals are
// unit vectors and never changed here. Bending fields hold one double per node, masks one byte.
//
// Bending value of an inner node M with neighbours A and B on a grid line and normal N:
// d = unit(B - A), b = unit(N x d); V1 = (B - M) and V2 = (M - A), each less its component along
// b; L = (|V1| + |V2|) / 2; value ((V1 - V2) / L) . N (0 when L vanishes). Border values are
// extrapolated linearly from the two lines inward: first and last row, then first and last
// column, then the corners along the diagonal.
//
// Fairness energy of fields (cu, cv): 10000 x the sum over 2 <= i <= nu - 3, 2 <= j <= nv - 3 of
// (2 cu(i,j) - cu(i-1,j) - cu(i+1,j))^2 + (2 cv(i,j) - cv(i,j-1) - cv(i,j+1))^2.
//
// None of these routines opens a trace frame.

// The u-bending field cu (nu nv values) of the points with their normals. Returns 0.
int mathGridSecondDiff(int nu, int nv, const double* pnt, const double* nrm, double* cu);

// The v-bending field cv (nu nv values) of the points with their normals. Returns 0.
int mathGridFairMat(int nu, int nv, const double* pnt, const double* nrm, double* cv);

// The fairness energy of the fields cu, cv (0 with fewer than five nodes in a direction).
// Returns 0.
int mathGridFairEnergy(int nu, int nv, const double* cu, const double* cv, double* energy);

// Target bending fields: the u- and v-bending fields of the points, each smoothed by 8 passes of
// a box filter (every node the mean of the nodes within r rows and r columns that lie on the
// grid). Returns 0; 1 when nu or nv is below 3 or r is negative.
int srfitCalcTargetBend(int nu, int nv, const double* pnt, const double* nrm, int r, double* tu,
                        double* tv);

// Moves the points along their normals towards the target fields (tu, tv) in two sweeps, each
// first along u then along v: a node moves by (bending - target) x step x its length (the two
// grid-line segments at the node, twice the one at a line end). out receives the moved points,
// cu and cv their bending fields and energy their fairness energy. Returns 0; 1 when nu or nv is
// below 3.
int srfitSmoothGridPnt(int nu, int nv, const double* pnt, const double* nrm, const double* tu,
                       const double* tv, double step, double* out, double* cu, double* cv,
                       double* energy);

// Correction heights (nu nv) that pull the grid points (nodes at the regular parameters of
// urange x vrange) towards n samples (parameters uv, points smp): each sample's residual is the
// bilinear interpolation of the grid z in its cell (cell indices clamped to the grid) less its
// z. When 0.2 tol exceeds the mean absolute residual the corrections stay 0; otherwise a degree
// 5 one-span surface (continuity 4, direction weights 0.01) is fitted by cagdLsqBsfWdir to the
// residual points (u, v, residual) with weight 1 and every node at (u, v, 0) with weight wgrid,
// and each correction is its z at the node. Returns 0; 1 when nu or nv is below 2 or a range
// does not increase; the status of cagdLsqBsfWdir or cagdEvalBsf.
int srfitLsqGridSurf(int nu, int nv, const double* pnt, int n, const double* uv, const double* smp,
                     const double urange[2], const double vrange[2], double tol, double wgrid,
                     double* corr);

// The fairing iteration: starting from pnt, at most 32 steps of target fields (radius 1),
// smoothing towards them (step 0.2) and a correction towards the samples (srfitLsqGridSurf with
// ctol and grid weight 0.01). A step is accepted while neither the targets' energy nor the
// smoothed points' energy exceeds the current energy; after its correction the iteration stops
// when a node marked in m1 (then in m2) with 2 <= i <= nu - 3, 2 <= j <= nv - 3 has moved in z
// by more than tol1 (tol2). out receives the points after the last accepted step and its
// correction (also when a tolerance stopped the iteration). tu, tv start as copies of cu, cv
// and receive the targets of the last accepted step; cu, cv (in-out) receive its bending
// fields. Returns 0; 1 when nu or nv is below 3; the status of srfitLsqGridSurf.
int srfitFairGridIter(int nu, int nv, const double* pnt, const double* nrm, const unsigned char* m2,
                      const unsigned char* m1, int n, const double* uv, const double* smp,
                      const double urange[2], const double vrange[2], double tol1, double tol2,
                      double ctol, double* out, double* tu, double* tv, double* cu, double* cv);
