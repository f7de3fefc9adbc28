#pragma once
// Projection of points onto curves and surfaces: the parameter of a target's closest point (its
// foot). Each projection has a coarse start by sampling (the Init routines) and a refinement by
// Newton (surface) or tangent (curve) steps. Parameters are never clamped: a step may leave the
// range, and the evaluators then extrapolate the end spans. Distances whose square is at most
// 1e-100 count as 0; a distance below 1e-10 counts as converged. Evaluator statuses (1 to 3, see
// bspline/eval.h) are passed on at once; the parameters then hold the last accepted value.
// No trace frame is opened. The surface start keeps its target-independent work (a copy of the
// last surface, its sample grid and first refinement candidates) for the next call on a surface
// of the same content; nothing else is allocated.

#include "bspline/records.h"

// Start for surface projection: the closest of the 5 x 5 grid of the parameter range (u outer,
// v inner), then six 3 x 3 refinements with steps of 1/8 .. 1/256 of the range, staying within
// 1e-5 of the range. Writes uv and the foot S(uv). Returns the status of the last evaluation.
int cagdProjPntBsfInit(const Bsf& s, const double target[3], double uv[2], double foot[3]);

// Refines uv (in and out) by at most 16 Newton steps on the tangent plane; when a step is
// singular or longer than the parameter range, or the steps do not converge, a 3 x 3 search
// whose steps start at the whole range and halve (at most 32 passes) takes over. Writes the foot
// S(uv). Returns 0 (also without convergence: the caller measures the remaining distance) or the
// first failing evaluator's or normal's status.
int cagdProjPntBsf(const Bsf& s, const double target[3], double uv[2], double foot[3]);

// cagdProjPntBsf that also hands back the first derivatives at the final uv: d[0] = S_u and
// d[1] = S_v with *dstatus the status cagdEvalBsfOrders gives for them there (0, or 3 with d
// zero), the same values (and error lines, after the projection's) as that evaluator; a failed
// projection leaves d zero and *dstatus its status. For the normal at the foot
// (cagdCalcNormBsfFrom) without finding the span and basis rows again.
int cagdProjPntBsfD1(const Bsf& s, const double target[3], double uv[2], double foot[3],
                     double d[2][3], int* dstatus);

// cagdProjPntBsf, then the unit normal at the final uv as cagdCalcNormBsf gives it, summed from
// cagdProjPntBsfD1's derivatives: n and *nstatus (0; 3 when the span at uv leaves the knot
// vector; 1 when no normal is found), with the same values and error lines. Returns the
// projection's status; a failed projection leaves n untouched and *nstatus that status.
int cagdProjPntBsfNorm(const Bsf& s, const double target[3], double uv[2], double foot[3],
                       double n[3], int* nstatus);

// cagdProjPntBsfInit, then cagdProjPntBsf unless the start already lies within 1e-10 of the
// target. Returns the status of the last routine run.
int cagdProjPntBsf2(const Bsf& s, const double target[3], double uv[2]);

// Start for curve projection: the closest of 1 + (range / 5) uniform samples over the range,
// at least 32 and at most 256 (0.5 when no sample is usable). Writes *t and the foot C(*t).
// Returns the status of the last evaluation.
int cagdProjPntBcvInit(const Bcv& c, const double target[3], double* t, double foot[3]);

// Refines *t (in and out) by at most 16 tangent steps t += ((target - C) . T) / |C'|, stopping
// when the target's foot on the tangent line lies within 1e-10 of C(t). The foot written is the
// curve point C(*t) at the final parameter. Returns 0; 1 when the tangent vanished at the last
// step (the parameter stays); or an evaluator status.
int cagdProjPntBcv(const Bcv& c, const double target[3], double* t, double foot[3]);
