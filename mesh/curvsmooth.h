#pragma once
// Curvature smoothing: averages the larger principal value k2 (second entry of kappa), the ratio
// and the direction of the per-loop curvature (mesh/curvprop.h) over neighbouring loops, weighted
// by the loop areas of the polygon properties of the same mesh, without crossing marked edges.
// valid, curvedness and k1 are left alone.
//
// Each pass visits the loops in increasing number and writes a loop's new values at once, so
// loops visited later in the pass see them. The area-weighted mean over a set S of loops (the loop
// itself included): W = Σ a(j); k2 = Σ a(j) k2(j) / W; ratio = Σ a(j) ratio(j) / W; direction =
// Σ a(j) direction(j) normalised (zero when below 1e-100 in squared length). Sums are double,
// results single precision. A loop whose W is not positive gets no new values.
//
// Edge marks are one byte per edge of the mesh (nonzero = marked); a null mark array marks
// nothing. prop.area and the arrays of *gp need an entry per loop of the mesh.

#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"

// Status of the smoothers when prop or *gp holds fewer entries than the mesh has loops.
constexpr int kCurvSmoothShortArrays = 4;

// Five passes over the loops 1 to num - 1 (dead loops included): the mean over the loop and its
// edge neighbours (the loops across its edges, walked within 16 edges, leaving out loop 0 and the
// loops across marked edges) replaces the loop's values only when its magnitude n stays within a
// band about the old magnitude o: with f = flatval, o - m <= n <= o + m for o > f, where m =
// max(f, 0.1 o), and n <= o + max(f, 0.1 f) for o <= f. Trace 26158. Returns 0; 1, 2 or 3 at the
// first loop whose walk fails (the loops before it keep their new values);
// kCurvSmoothShortArrays.
int poly2SmoothCurvatureProp(const MeshData& mesh, const PolygonProp& prop,
                             const unsigned char* emarks, double flatval, GeomProp* gp);

// 25 passes of the mean over each loop and its edge neighbours, always written. Trace 26158.
// Returns 0; 1, 2 or 3 at the first loop whose walk fails; kCurvSmoothShortArrays.
int poly2SmoothCurvatureProp2(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* emarks, GeomProp* gp);

// At most 30 passes: every loop 1 and up in use takes the mean over the loops within nring rings
// of it (polyGetLoopRing, not crossing marked edges; a loop whose list overflows is passed over).
// After each pass the energy E = Σ a(j) k2(j)² over the loops 1 and up in use is formed; E0 is
// the energy after the first pass, and the smoothing stops after a later pass when threshold² >
// E / E0 (E / E0 taken as 0 when E0 is not positive). Trace 26158. Returns 0;
// kCurvSmoothShortArrays.
int poly2SmoothCurvatureProp3(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* emarks, int nring, double threshold,
                              GeomProp* gp);
