#pragma once
// The parameterisation of a region's mesh points through its projector: the parameters (u, v)
// that the refit of the region's simple surface gives each point, and a regular grid of surface
// points whose parameters follow the same projection.
//
// Kinds (Projector::paraform) handled: 2 cylinder, u the height along axis0 from the origin and v
// size times the signed angle about axis0 from axis2 towards axis1 (atan2, so a region that
// reaches more than half way round keeps distinct parameters); 3 sphere, u and v size times
// asin of the components along axis0 and axis1 of the point's unit direction less axis2 (within
// -90 .. 90 degrees, so a point behind the great circle normal to axis2 shares the parameters of
// its mirror image in front of it); 4 and 5 the
// guide-line kinds, the surface parameters of the point's foot with v measured from the guide
// line; 12 the parameters on a copy of the surface re-parameterised by mean chord length. The
// surface's parameter box is [ua, ub] x [va, vb], its first and last breakpoints.

#include "bspline/records.h"
#include "surftools/projector.h"

// The grid size of one direction of a surface of degree m with nsgm segments:
// min(max(m nsgm, 16), 128) + 1.
int srfit3ParaGridCount(int m, int nsgm);

// Maps the n points pnts (three doubles each) to n parameter pairs uv through the projector of
// the surface s. *flag is cleared on entry and set to 1 when the pairs are valid: always for
// kinds 2 and 3; for kinds 4 and 5 only when the projector has a guide line (without one the
// routine returns 0 with the flag clear); for kind 12 after the re-parameterised surface
// (srfit3ExParaGridBsf12 with the grid counts of srfit3ParaGridCount and weights 0.1) has been
// made, projected on and released. Other kinds leave the flag clear. Returns 0; the first
// failing status of cagdProjPntBsfInit, cagdProjPntBsf, cagdEvalBcv or srfit3ExParaGridBsf12
// (pairs written before it stay, the flag stays clear). Trace number 26533.
int srfit3Parameterization(const Bsf& s, const Projector& proj, int n, const double* pnts,
                           int* flag, double* uv);

// Samples the surface s on the regular nu x nv grid of its parameter box (node (i, j) at
// (ua + i (ub - ua) / (nu - 1), va + j (vb - va) / (nv - 1)), i fastest) into pnts (nu nv points)
// and uv (nu nv pairs, the sampling parameters). For kinds 4 and 5 with a guide line of non-zero
// degree each node's pair becomes that of its foot on s with v measured from the guide line.
// Returns 0; 1 when nu or nv is below 2; the status of the first node whose evaluation fails
// (the nodes before it stay written, the later ones are not); the first failing status of the
// projection or the guide-line evaluation. Trace number 26533.
int srfit3ParameterizationGrid(const Bsf& s, const Projector& proj, int nu, int nv, double* pnts,
                               double* uv);

// The copy of s re-parameterised by mean chord length: s is sampled on the regular nu x nv grid
// of its parameter box, the nodes get chord-length parameters (cagdCalcGridPara2, the centre
// node keeping its sampled pair), and a surface of s's degrees, continuity degree - 1 and s's
// segment counts (uniform breakpoints over the new ranges) is fitted to them with weight 1 and
// the fairness weights wu, wv (cagdLsqBsfWdir) into *out, which is released first; the caller
// releases it. stats: the smallest, largest and mean absolute residual of the nodes. Returns 0;
// 1 when nu or nv is below 2; the status of cagdEvalBsf, cagdCalcGridPara2 or cagdLsqBsfWdir.
// Trace number 26534.
int srfit3ExParaGridBsf12(const Bsf& s, int nu, int nv, double wu, double wv, Bsf* out,
                          double stats[3]);
