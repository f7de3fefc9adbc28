#pragma once
// The one constructor of the run's trimmed surfaces: a base surface and the loops that bound it
// become a fresh TrimSurface whose outer loop runs counter-clockwise in the surface's (u, v)
// parameters. Loops are never turned round for this: when the outer loop runs clockwise, the
// transposed base surface (u and v exchanged, which mirrors the parameter plane) becomes the base.
// Both exporters rely on this convention.
#include <vector>

#include "bspline/records.h"

// The loop part of a trimmed surface, handed over as one record.
struct TrimLoops {
    int nouter = 0;           // 0 or 1
    int ninner = 0;           // number of inner loops
    Blop outer;               // the outer loop, valid when nouter is 1
    std::vector<Blop> inner;  // at least ninner inner loops; the first ninner are used
};

// Writes the trimmed surface of base bounded by loops into *out (zeroed first; a record that held
// a surface must be released beforehand). The outer loop's model-space curves are sampled over
// their intervals para (two samples per curve, its start and its middle; eight evenly spread
// samples per curve, start included, for loops of one or two curves), each sample projected onto
// base (cagdProjPntBsf2); a sample whose evaluation or projection fails is left out. When the
// signed area of the (u, v) polygon (mathCalcArea2D) is positive, the base is used as it is;
// otherwise (clockwise, no area, fewer than three samples, no outer loop) its transpose
// (cagdTransposeBsf). upara and vpara are the first and last breakpoints of the base used. The
// inputs are not changed. Returns 0; 9 when base's arrays are shorter than its counts; 10 when
// loops holds fewer inner loops than ninner or its counts are invalid; the status of
// cagdTransposeBsf; or that of cagdCreTbsf (*out may then be partly filled).
int srfitGenOrientTrimSurf(const Bsf& base, const TrimLoops& loops, TrimSurface* out);
