#pragma once
// Cubic curves for the boundary lines between surfaces: the interpolating cubic that runs
// straight from point to point, the fallback fair fit of a vertex chain, and the two coupled
// fits that keep the curve close to the chain and to the (up to two) surfaces meeting along it.
// Points are x, y, z triples; the curves are written into caller-owned records.

#include "bspline/records.h"

// The cubic through the m points that runs straight from each point to the next: parameters the
// cumulative chord lengths (range [0, polyline length]), end knots of multiplicity 4, every inner
// parameter of multiplicity 3, control points P_q, (2 P_q + P_q+1) / 3, (P_q + 2 P_q+1) / 3 per
// span and the last point. *out is replaced only on success. Returns 0; 1 when m < 2 or the
// breakpoints cannot be made; the status of cagdAlcBcv or cagdSetBcv (5 when two consecutive
// points coincide). No trace frame.
int cagdCreInterpBcv(int m, const double* pnt, Bcv* out);

// The fallback curve of a chain of m points with tolerance tol[0]: the chain is faired
// (pntsFairLine), a coarse interpolating cubic is made through at most five of the faired points
// (*done = 2), then fair cubics of 1, 2, ... segments (at most four, each only while the faired
// points number at least segments + 3) are tried: the first whose largest distance to the faired
// points lies below tol[0] is kept, else the one with the smallest distance (*done = 1,
// *maxdist its distance). *out is emptied first. Returns 0 (also when a projection fails midway:
// what was kept stays); the status of pntsFairLine or of the coarse curve. Trace number 12068.
int cagdFairSimpleBcv(int m, const double* pnt, const double tol[2], Bcv* out, int* done,
                      double* maxdist);

// Coupled fits of the chain P[m] between surface A (taking part when useA, starting parameters
// uvA[m]) and surface B (useB, uvB[m]). The distance of a curve is the largest distance of its m
// uniform parameter samples to their feet on the surfaces taking part. First phase: s0 / 2
// attempts with 2, 4, 6, ... segments, ending at the first curve whose distance lies below the
// acceptance distance; the best curve is kept. Second phase: up to two more attempts with the
// segment counts just above, kept while their distance is not above the best. out, *found and
// *maxerr are reset on entry; *found = 1 when a curve is kept.
// cagdFairCoupleConBcv fits fair cubics (cagdFairConBcv, continuity 2) and takes the acceptance
// distance as acc[0]; returns 0. No trace frame.
int cagdFairCoupleConBcv(int m, const double* pnt, int useA, const double* uvA, const Bsf& A,
                         int useB, const double* uvB, const Bsf& B, int s0, const double acc[2],
                         Bcv* out, int* found, double* maxerr);

// As cagdFairCoupleConBcv with least-squares cubics (cagdLsqBcv over the chord parameters, unit
// weights, continuity 2, fairing weight 0.001) and the acceptance distance acc. Returns 0, or the
// status of pntsCalcChordParam (nothing kept). Trace number 12058.
int cagdFairCoupleBcv(int m, const double* pnt, int useA, const double* uvA, const Bsf& A, int useB,
                      const double* uvB, const Bsf& B, int s0, double acc, Bcv* out, int* found,
                      double* maxerr);
